#pragma once

#include "platform/Application.h"

#include <QList>
#include <QPointer>
#include <QWindow>

namespace platform::fake {

class FakePlatform;

// The program on the simulated desktop. Activating it makes it the frontmost application.
class FakeApplication final : public Application {
public:
    explicit FakeApplication(FakePlatform& platform);
    ~FakeApplication() override;

    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void activate() override;
    void activateWindow(QWindow* window) override;

    // ---- test control -------------------------------------------------------------------
    // Every policy set, in order (also repeats of the current one).
    QList<ActivationPolicy> policyHistory() const { return m_history; }
    int activateCount() const { return m_activateCount; }
    // Every window given the focus through activateWindow, in order (null once destroyed);
    // the simulated desktop's frontmost application stays as it is.
    QList<QPointer<QWindow>> activatedWindows() const { return m_activatedWindows; }

private:
    FakePlatform& m_platform;
    ActivationPolicy m_policy = ActivationPolicy::regular;
    QList<ActivationPolicy> m_history;
    int m_activateCount = 0;
    QList<QPointer<QWindow>> m_activatedWindows;
};

} // namespace platform::fake
