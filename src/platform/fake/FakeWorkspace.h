#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QMap>

namespace platform::fake {

class FakePlatform;

// The simulated desktop's applications. The program itself is always running (with the
// program's bundle identifier) and starts as the frontmost application. Activating an
// application also makes it the accessibility service's focused application, and gives its
// window the keyboard focus: at once, or, with a focus delay set (a slow window manager),
// that much later, each focus change in the order it was asked for. Applications may have
// windows (addWindow); activating an application activates its window in front, else its
// oldest one, as a window manager asked to activate a process's window does.
class FakeWorkspace final : public Workspace {
    Q_OBJECT
public:
    explicit FakeWorkspace(FakePlatform& platform);
    ~FakeWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<pid_t> frontmostProcessIdentifier() override;
    std::optional<RunningApplication> runningApplication(pid_t pid) override;
    bool activateApplication(pid_t pid) override;
    bool openURL(const QUrl& url) override;
    std::optional<pid_t> keyboardFocusProcessIdentifier() override { return m_keyboardFocus; }
    bool isCompositing() const override { return m_compositing; }
    std::optional<WindowID> frontmostWindow() override { return m_frontWindow; }
    bool activateWindow(WindowID window) override;
    std::optional<WindowID> keyboardFocusWindow() override { return m_keyboardFocusWindow; }

    // ---- test control -------------------------------------------------------------------
    pid_t ownPid() const { return m_ownPid; }
    // Starts (or updates) an application; it does not come to the front.
    void addApplication(const RunningApplication& application);
    // The application quits: it is no longer running, no longer frontmost or focused, and
    // accessibility calls about its elements fail.
    void removeApplication(pid_t pid);
    bool isRunning(pid_t pid) const { return m_applications.contains(pid); }
    QList<RunningApplication> runningApplications() const { return m_applications.values(); }
    std::optional<pid_t> frontmostPid() const { return m_frontmost; }
    // A new window of the application (it does not come to the front); the application's
    // windows are kept oldest first.
    WindowID addWindow(pid_t pid);
    QList<WindowID> windowsOf(pid_t pid) const { return m_windows.value(pid); }
    // One of the program's own windows was activated: it is the window in front, and gets the
    // keyboard focus (after the focus delay).
    void ownWindowActivated();
    // The window manager names no active window for now: it is handing the focus over to
    // another window, or the desktop's background was clicked. No application is in front and
    // the accessibility service reports none focused; the keyboard focus stays where it is (a
    // hand-over may have moved it already), or goes nowhere with `keyboardFocusStays` false.
    void noWindowActive(bool keyboardFocusStays = true);
    // Where the keyboard focus goes next: to `pid`'s window `window` (none: a window of it the
    // desktop does not know), after the focus delay.
    void moveKeyboardFocus(pid_t pid, std::optional<WindowID> window = std::nullopt);
    // How long the window manager takes to move the keyboard focus (0: at once).
    void setFocusDelay(int ms) { m_focusDelayMs = ms; }
    // Focus changes asked for and not yet made.
    int pendingFocusChanges() const { return m_pendingFocusChanges; }
    // Emits didWake, as when the computer wakes from sleep.
    void simulateWake();
    QList<QUrl> openedURLs() const { return m_openedURLs; }
    void setOpenURLSucceeds(bool succeeds) { m_openURLSucceeds = succeeds; }
    // A compositing manager starts or stops (none runs at first); emits compositingChanged.
    void setCompositing(bool compositing);

private:
    FakePlatform& m_platform;
    pid_t m_ownPid;
    QMap<pid_t, RunningApplication> m_applications;
    std::optional<pid_t> m_frontmost;
    std::optional<pid_t> m_keyboardFocus;
    std::optional<WindowID> m_keyboardFocusWindow;
    std::optional<WindowID> m_frontWindow;
    QMap<pid_t, QList<WindowID>> m_windows;
    WindowID m_nextWindow = 0x1000001;
    int m_focusDelayMs = 0;
    int m_pendingFocusChanges = 0;
    QList<QUrl> m_openedURLs;
    bool m_openURLSucceeds = true;
    bool m_compositing = false;
};

} // namespace platform::fake
