/*
 * Builds the fake desktop from its fake components, handing the platform to the ones that reach
 * each other through it, and starts applications in both the workspace and the accessibility fake.
 */
#include "platform/fake/FakePlatform.h"

namespace platform::fake {

// The body runs once every member is built, so the accessibility fake can take the workspace's pid
// here.
FakePlatform::FakePlatform()
    : m_workspace(*this), m_accessibility(*this), m_eventMonitors(*this), m_keyEvents(*this), m_application(*this)
{
    // The program starts in front, so it is also the focused application.
    m_accessibility.setFocusedApplication(m_workspace.ownPid());
}

FakePlatform::~FakePlatform() = default;

Element FakePlatform::addApplication(pid_t pid, const QString& bundleIdentifier, const QString& name, const QImage& icon)
{
    RunningApplication application;
    application.processIdentifier = pid;
    application.bundleIdentifier = bundleIdentifier;
    application.localizedName = name;
    application.icon = icon;
    m_workspace.addApplication(application);
    // The workspace only records the application, so it does not come to the front.
    return m_accessibility.applicationElement(pid);
}

} // namespace platform::fake
