#pragma once

#include "platform/Application.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/x11/X11LoginItems.h"
#include "platform/x11/XConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace platform::x11 {

// Displays from Qt's screens; the pointer from Qt's cursor.
class X11Screens final : public Screens {
public:
    QList<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    QPointF mouseLocation() const override;
    CoordinateSpace coordinateSpace() const override;

    // The frame of the window with keyboard focus in X root coordinates; given by the platform.
    std::function<std::optional<QRect>()> focusedWindowFrame;

    // X root coordinates (device pixels) to the layer's conventions.
    QPointF screenFromRoot(QPointF root) const;
    QRectF accessibilityFromRoot(const QRectF& root) const;
    QPointF rootFromAccessibility(QPointF point) const;
};

// The CLIPBOARD selection through Qt, with a change count that moves with every change
// seen by Qt and with every write of ours. Writes from other threads hop to the main thread.
// Background reads go out on connections of their own on worker threads: the main thread
// stays free to answer the owner when that is this program. Each read has a thread and a
// connection of its own, side by side with the others: an owner that never answers holds its
// own read until its time limit, never a read asked after it (of a newer owner).
class X11Pasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // How long a background read waits for the owner's answer: as long as Qt waits.
    static constexpr int backgroundReadTimeoutMs = 5000;

    X11Pasteboard();
    ~X11Pasteboard() override;
    qint64 changeCount() const override { return m_changeCount.load(); }
    std::optional<QString> string() const override;
    void setString(const QString& string) override;
    void clearContents() override;
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;
    PasteboardContents snapshot() const override;
    bool restore(const PasteboardContents& contents) override;
    void readTextInBackground(QObject* context, std::function<void(const PasteboardText& text)> done) override;
    void snapshotInBackground(QObject* context,
                              std::function<void(const PasteboardContents& contents, bool whole)> done) override;

private:
    class Reader;
    class Readers;
    // Runs `read` on a worker thread with a reader no other read is using.
    void inBackground(std::function<void(Reader& reader)> read);
    QThreadPool* m_readerThreads = nullptr;
    std::shared_ptr<Readers> m_readers; // readers left idle by reads that ended, for the next
    template <class F>
    auto onMainThread(F function) const;
    bool replace(const PasteboardContents& contents);
    std::atomic<qint64> m_changeCount{0};
};

// Focus requests go out on the platform's own connection with the time of the user's latest
// input: Qt's own request carries the last time Qt's connection saw, which is older than a
// hot key read on another connection, and the window manager then refuses it.
class X11Application final : public Application {
public:
    explicit X11Application(XConnection& connection);
    ~X11Application() override;

    // X server time of the user's latest input; 0 when unknown. Given by the platform.
    std::function<unsigned long()> lastUserTime;
    // The presses of keys and mouse buttons the desktop has told of so far. Given by the platform.
    std::function<std::uint64_t()> pressCount;

    void setActivationPolicy(ActivationPolicy policy) override { m_policy = policy; }
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void activate() override;
    void activateWindow(QWindow* window) override;
    void keepOutOfTaskbar(QWindow* window) override;
    void orderAboveOwnWindows(QWindow* window) override;
    std::optional<std::uint64_t> userPressCount() override
    {
        return pressCount ? std::optional<std::uint64_t>(pressCount()) : std::nullopt;
    }

    // Sends the focus request for a mapped window: _NET_ACTIVE_WINDOW as an application's
    // request when the window manager supports it, else XSetInputFocus. False on an X error
    // (the window vanished).
    bool requestFocus(XWindow window);

private:
    // Puts the program's windows that the window manager does not stack (override-redirect)
    // and that stand above `window` just below it. False on an X error.
    bool stackAboveOwnWindows(XWindow window);

    XConnection& m_connection;
    ActivationPolicy m_policy = ActivationPolicy::regular;
    QList<QPointer<QObject>> m_pending; // focus requests waiting for their window to be mapped
    QList<QPointer<QObject>> m_pendingRestacks; // the same for orderAboveOwnWindows
};

// Applications are the clients on the EWMH client list; the frontmost one owns
// _NET_ACTIVE_WINDOW. Wake-ups come from logind's PrepareForSleep(false) on the system bus.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    explicit X11Workspace(XConnection& connection);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<pid_t> frontmostProcessIdentifier() override;
    std::optional<RunningApplication> runningApplication(pid_t pid) override;
    bool activateApplication(pid_t pid) override;
    bool openURL(const QUrl& url) override;
    std::optional<pid_t> keyboardFocusProcessIdentifier() override;
    bool isCompositing() const override { return m_compositing; }
    std::optional<WindowID> frontmostWindow() override;
    bool activateWindow(WindowID window) override;
    std::optional<WindowID> keyboardFocusWindow() override;

    // Called when a compositing manager starts or stops (by the platform's watch).
    void setCompositing(bool compositing);
    // Called by the input reader when _NET_ACTIVE_WINDOW changes.
    void activeWindowChanged(XWindow window);
    // The process that owns the active window; 0 when it cannot be told.
    pid_t frontmostPid();
    // A top-level client window of the process (the active one when it is the process's).
    XWindow windowOf(pid_t pid);
    // The application identifier of a window: the desktop entry id that names its class,
    // else its WM_CLASS instance name.
    QString identifierOf(XWindow window);

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    struct DesktopEntry {
        QString id;
        QString name;
    };
    void loadDesktopEntries();
    std::optional<DesktopEntry> entryFor(XWindow window);
    QImage iconOf(XWindow window);

    // What a window tells of its application (identifier, name, icon), kept a moment while
    // the window is still its process's: a selection's reads ask for it at every key, twice,
    // and it is a handful of round trips to the X server (busy drawing what the key changed)
    // and the icon's tens of kilobytes.
    struct WindowFacts {
        pid_t pid = 0;
        RunningApplication application;
        QElapsedTimer age;
    };
    static constexpr qint64 windowFactsMaxAgeMs = 2000;
    QHash<XWindow, WindowFacts> m_factsByWindow;

    XConnection& m_connection;
    pid_t m_lastActivePid = 0;
    bool m_compositing = false;
    bool m_entriesLoaded = false;
    QHash<QString, DesktopEntry> m_entryByWmClass; // lower-case StartupWMClass
    QHash<QString, DesktopEntry> m_entryById;      // lower-case id
};

} // namespace platform::x11
