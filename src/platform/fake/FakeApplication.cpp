/*
 * Records what the program asks of the simulated desktop as an application (policy changes,
 * activations, focused windows, taskbar exclusions and window order) so tests can read it back.
 * activate and activateWindow also tell the platform's workspace, so its frontmost and focus state
 * follows.
 */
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
    // Makes the program's own pid the workspace's activated application, not just a counter bump.
    m_platform.workspace().activateApplication(m_platform.workspace().ownPid());
}

void FakeApplication::activateWindow(QWindow* window)
{
    if (!window)
        return;
    // Appended even when the same window was activated before, so the list keeps repeats in call
    // order.
    m_activatedWindows.append(window);
    m_platform.workspace().ownWindowActivated();
}

void FakeApplication::keepOutOfTaskbar(QWindow* window)
{
    // Null windows and windows already in the list are ignored, so each window appears at most
    // once.
    if (window && !isKeptOutOfTaskbar(window))
        m_keptOutOfTaskbar.append(window);
}

bool FakeApplication::isKeptOutOfTaskbar(const QWindow* window) const
{
    for (const QPointer<QWindow>& kept : m_keptOutOfTaskbar) {
        if (window && kept.data() == window)
            return true;
    }
    return false;
}

void FakeApplication::orderAboveOwnWindows(QWindow* window)
{
    // Hidden windows leave the recorded order untouched.
    if (!window || !window->isVisible())
        return;
    // Drops the window's earlier entry and any destroyed windows, then appends it, so ordering A
    // in [A, B] gives [B, A].
    m_stackingOrder.removeAll(window);
    m_stackingOrder.removeAll(nullptr);
    m_stackingOrder.append(window);
}

} // namespace platform::fake
