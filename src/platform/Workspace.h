#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <sys/types.h>

namespace platform {

// A top-level window of the desktop, by the window system's own id.
using WindowID = quint64;

// What the desktop knows about one running application.
struct RunningApplication {
    pid_t processIdentifier = 0;
    // Reverse-DNS identifier (on Linux the desktop entry id); none when it has none.
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    QImage icon; // null when it has none

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The desktop as a whole: which applications run, which one is in front, system wake-ups.
// Signals are emitted on the main thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    // The application that receives keyboard input; none when it cannot be told.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Only the process id of that application: what frontmostApplication() would name, without
    // gathering its name and icon. None when it cannot be told.
    virtual std::optional<pid_t> frontmostProcessIdentifier() = 0;
    // The running application with that process id; none when there is none or it cannot be told.
    virtual std::optional<RunningApplication> runningApplication(pid_t pid) = 0;
    // Brings that application to the front; false when it is not running or cannot be activated.
    // The window manager does it in its own time: the keyboard focus may arrive later.
    virtual bool activateApplication(pid_t pid) = 0;
    // The process whose window holds the keyboard input focus now, where a key stroke posted
    // now goes. It lags behind an activation while the window manager is still moving the
    // focus. None when no window has it; the frontmost application where the desktop cannot
    // tell the two apart.
    virtual std::optional<pid_t> keyboardFocusProcessIdentifier() { return frontmostProcessIdentifier(); }
    // The window that receives keyboard input (the active window); none when no window is
    // active or the desktop cannot tell.
    virtual std::optional<WindowID> frontmostWindow() { return std::nullopt; }
    // Brings that window to the front: the window itself, not its application's first one.
    // False when it is gone or cannot be activated. The window manager does it in its own time.
    virtual bool activateWindow(WindowID window)
    {
        (void)window;
        return false;
    }
    // The top-level window holding the keyboard input focus now, where a key stroke posted now
    // goes; none when no window has it or the desktop cannot tell.
    virtual std::optional<WindowID> keyboardFocusWindow() { return std::nullopt; }
    // Whether the keyboard focus is in `window`, a window of this program, now; none when the
    // desktop tells only that the focus is in the program, not in which of its windows.
    std::optional<bool> keyboardFocusIsIn(WindowID window);
    // Opens the URL with the user's preferred application; false when nothing could open it.
    virtual bool openURL(const QUrl& url) = 0;
    // Whether a compositing manager draws the desktop, so that what a window leaves
    // transparent shows the windows beneath it. False when it cannot be told.
    virtual bool isCompositing() const { return false; }

Q_SIGNALS:
    // The computer woke from sleep.
    void didWake();
    // Another application (or this one) became the frontmost application.
    void didActivateApplication(pid_t pid);
    // A compositing manager started (true) or stopped (false).
    void compositingChanged(bool compositing);
};

} // namespace platform
