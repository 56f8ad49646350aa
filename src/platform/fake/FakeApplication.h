#pragma once

#include "platform/Application.h"

#include <QList>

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

    // ---- test control -------------------------------------------------------------------
    // Every policy set, in order (also repeats of the current one).
    QList<ActivationPolicy> policyHistory() const { return m_history; }
    int activateCount() const { return m_activateCount; }

private:
    FakePlatform& m_platform;
    ActivationPolicy m_policy = ActivationPolicy::regular;
    QList<ActivationPolicy> m_history;
    int m_activateCount = 0;
};

} // namespace platform::fake
