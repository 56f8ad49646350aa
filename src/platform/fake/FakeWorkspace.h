#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QMap>

namespace platform::fake {

class FakePlatform;

// The simulated desktop's applications. The program itself is always running (with the
// program's bundle identifier) and starts as the frontmost application. Activating an
// application also makes it the accessibility service's focused application.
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
    // Emits didWake, as when the computer wakes from sleep.
    void simulateWake();
    QList<QUrl> openedURLs() const { return m_openedURLs; }
    void setOpenURLSucceeds(bool succeeds) { m_openURLSucceeds = succeeds; }

private:
    FakePlatform& m_platform;
    pid_t m_ownPid;
    QMap<pid_t, RunningApplication> m_applications;
    std::optional<pid_t> m_frontmost;
    QList<QUrl> m_openedURLs;
    bool m_openURLSucceeds = true;
};

} // namespace platform::fake
