#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QHash>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>
#include <sys/types.h>

struct _XDisplay;

namespace platform::x11 {

using XWindow = unsigned long;
using XAtom = unsigned long;

// One connection to the X server with the property and selection reads the backend needs.
// Every call that names another client's window is bracketed by an ErrorTrap, so a window
// that vanished in the meantime gives an empty answer, never a fatal X error.
class XConnection {
public:
    // None (with *error set) when there is no X server to talk to.
    static std::unique_ptr<XConnection> open(QString* error);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* display() const { return m_display; }
    XWindow root() const { return m_root; }
    int fd() const;
    XAtom atom(const char* name);

    // Raw property bytes (format 8/16/32 items as Xlib hands them back: 32-bit items are longs).
    struct Property {
        XAtom type = 0;
        int format = 0;
        unsigned long count = 0;
        QByteArray data;
    };
    std::optional<Property> property(XWindow window, const char* name, long maxLongs = 1 << 20);
    std::optional<XWindow> windowProperty(XWindow window, const char* name);
    std::optional<unsigned long> cardinalProperty(XWindow window, const char* name);
    QList<unsigned long> cardinalListProperty(XWindow window, const char* name, long maxLongs = 1 << 20);
    QString stringProperty(XWindow window, const char* name);

    // _NET_ACTIVE_WINDOW; 0 when none.
    XWindow activeWindow();
    // _NET_CLIENT_LIST.
    QList<XWindow> clientWindows();
    // The child of the root window under the pointer (a window manager's frame); 0 for none.
    XWindow topLevelUnderPointer();
    // _NET_WM_PID; 0 when the window does not tell.
    pid_t windowPid(XWindow window);
    // The process of the window that holds the keyboard input focus: the first window from the
    // focus window up to the root that names its process. 0 when no window holds the focus or
    // none of them tells.
    pid_t inputFocusPid();
    // The window that holds the keyboard input focus; 0 when none does (or the pointer's
    // window has it, PointerRoot).
    XWindow inputFocusWindow();
    // WM_CLASS as {instance, class}; empty when unset.
    QStringList windowClass(XWindow window);
    // _NET_WM_NAME, else WM_NAME.
    QString windowTitle(XWindow window);
    // The child of the root window holding `window` (its window manager's frame, or the
    // window itself when it has none); 0 when it is gone.
    XWindow topLevelOf(XWindow window);
    // Whether `window` is `ancestor` or lies inside it.
    bool isInside(XWindow window, XWindow ancestor);
    // The window's frame in root coordinates; none when it is gone.
    std::optional<QRect> windowGeometry(XWindow window);

    // The text of a selection ("PRIMARY", "CLIPBOARD") when it is owned by a window inside
    // `ownerInside` (0: any owner); none when there is no owner, another window owns it,
    // or the owner does not answer within `timeoutMs`.
    std::optional<QString> selectionText(const char* selection, XWindow ownerInside, int timeoutMs = 300);
    // The same for an owner the caller has already checked (0: whoever owns it now).
    std::optional<QString> selectionTextOf(const char* selection, XWindow owner, int timeoutMs = 300);
    // The bytes of one target (a type, "x-kde-passwordManagerHint") of a selection from `owner`
    // (0: whoever owns it now); none when there is no owner, it cannot give that target or does
    // not answer within `timeoutMs` (then *silent is set).
    std::optional<QByteArray> selectionData(const char* selection, XWindow owner, const char* target, int timeoutMs,
                                            bool* silent = nullptr);
    // The targets a selection's owner offers (its TARGETS), by name in the owner's order; the
    // same failures as selectionData.
    std::optional<QStringList> selectionTargets(const char* selection, XWindow owner, int timeoutMs,
                                                bool* silent = nullptr);

    // Who owns a selection, and since when. `changes` grows with every change of owner the
    // server reported (XFixes), also when the same window takes the selection again; it
    // stays 0 when the server cannot report changes.
    struct SelectionOwnership {
        XWindow owner = 0;
        unsigned long timestamp = 0;
        quint64 changes = 0;
        friend bool operator==(const SelectionOwnership&, const SelectionOwnership&) = default;
    };
    SelectionOwnership selectionOwnership(const char* selection);
    // Waits until the server sent something (at most `timeoutMs`); the events stay queued.
    // Waits a little (at most `timeoutMs`, 20 ms at a time) for the server to send something;
    // the events stay queued.
    void waitForEvents(int timeoutMs);
    // Whether the server reports selection changes (the XFixes extension).
    bool tracksSelections() const { return m_fixesEventBase >= 0; }

    // Whether two windows belong to the same application: created by the same X client,
    // under the same client leader (WM_CLIENT_LEADER), or by the same process (_NET_WM_PID).
    // Applications own selections through hidden windows of their own, not the one in front.
    bool sameApplication(XWindow a, XWindow b);
    // The client bits of a resource id: equal for every window one connection created.
    static XWindow clientBits(XWindow window, unsigned long resourceMask) { return window & ~resourceMask; }

private:
    XConnection(_XDisplay* display);
    enum class Conversion { answered, refused, silent };
    // `format`: the item size the answer must have (8 for bytes, 32 for atoms).
    Conversion convertSelection(XAtom selection, XAtom target, int timeoutMs, Property* answer, int format = 8);
    // The owner's answer for `target` (the selection's owner now when `owner` is 0); *silent,
    // if given, tells an owner that did not answer in time from one that refused.
    std::optional<Property> convertFrom(const char* selection, XWindow owner, const char* target, int timeoutMs,
                                        int format, bool* silent);
    Conversion receiveInPieces(XAtom target, int timeoutMs, std::optional<Property>& answer);
    _XDisplay* m_display;
    XWindow m_root;
    XWindow m_selectionWindow = 0;
    QHash<QByteArray, XAtom> m_atoms;
    int m_fixesEventBase = -1;
    QHash<XAtom, SelectionOwnership> m_ownership; // selections whose changes are followed
};

// Bracket for X calls that may fail because another client's window vanished: while it is
// alive, X errors of the requests made on its connection since it began are recorded instead
// of ending the process (told apart by their request numbers, so an earlier request's error
// is never taken for one of the bracket's). The destructor (or finish()) makes sure every
// error of the bracketed requests is in: a request answered (a property read) has brought its
// error with the answer; when a request without an answer was made last, it waits for the
// server with XSync. Brackets are each thread's own and nest within it: an error goes to the
// innermost of the brackets open on its connection in the thread that reads it (every thread
// has a connection of its own). From the first bracket on, an error no bracket is open for is
// logged, never the end of the process.
class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Returns the first X error code of the bracketed requests (0: none).
    int finish();

private:
    _XDisplay* m_display;
    ErrorTrap* m_previous; // the thread's bracket this one opened inside
    unsigned long m_firstRequest; // the number of the bracket's first request
    int m_error = 0;
    bool m_finished = false;
    friend struct TrapAccess;
};

} // namespace platform::x11
