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
// that much later, each focus change in the order it was asked for.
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
    // Where the keyboard focus goes next: to `pid`'s window, after the focus delay.
    void moveKeyboardFocus(pid_t pid);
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
    int m_focusDelayMs = 0;
    int m_pendingFocusChanges = 0;
    QList<QUrl> m_openedURLs;
    bool m_openURLSucceeds = true;
    bool m_compositing = false;
};

} // namespace platform::fake
