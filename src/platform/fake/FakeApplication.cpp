#include "platform/fake/FakeApplication.h"

#include "platform/fake/FakePlatform.h"

namespace platform::fake {

FakeApplication::FakeApplication(FakePlatform& platform) : m_platform(platform) {}

FakeApplication::~FakeApplication() = default;

void FakeApplication::setActivationPolicy(ActivationPolicy policy)
{
    m_policy = policy;
    m_history.append(policy);
}

void FakeApplication::activate()
{
    ++m_activateCount;
    m_platform.workspace().activateApplication(m_platform.workspace().ownPid());
}

void FakeApplication::activateWindow(QWindow* window)
{
    if (!window)
        return;
    m_activatedWindows.append(window);
}

} // namespace platform::fake
