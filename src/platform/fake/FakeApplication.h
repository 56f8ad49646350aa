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
    void keepOutOfTaskbar(QWindow* window) override;
    void orderAboveOwnWindows(QWindow* window) override;
    std::optional<std::uint64_t> userPressCount() override { return m_presses; }

    // ---- test control -------------------------------------------------------------------
    // Every policy set, in order (also repeats of the current one).
    QList<ActivationPolicy> policyHistory() const { return m_history; }
    int activateCount() const { return m_activateCount; }
    // Every window given the focus through activateWindow, in order (null once destroyed);
    // the simulated desktop's frontmost application stays as it is, the keyboard focus comes
    // to the program (see FakeWorkspace::moveKeyboardFocus).
    QList<QPointer<QWindow>> activatedWindows() const { return m_activatedWindows; }

    // The user pressed a key or a mouse button (the simulated desktop's global events do this).
    void notePress() { ++m_presses; }

    // Whether the window was kept out of the taskbar.
    bool isKeptOutOfTaskbar(const QWindow* window) const;
    // The program's windows ordered front through orderAboveOwnWindows, bottom to top (each
    // once, where it was last ordered; null once destroyed).
    QList<QPointer<QWindow>> stackingOrder() const { return m_stackingOrder; }

private:
    FakePlatform& m_platform;
    ActivationPolicy m_policy = ActivationPolicy::regular;
    QList<ActivationPolicy> m_history;
    int m_activateCount = 0;
    std::uint64_t m_presses = 0;
    QList<QPointer<QWindow>> m_activatedWindows;
    QList<QPointer<QWindow>> m_keptOutOfTaskbar;
    QList<QPointer<QWindow>> m_stackingOrder;
};

} // namespace platform::fake
