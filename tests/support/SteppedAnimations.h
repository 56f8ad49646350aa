#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QEvent>

// While one lives, the toolkit's animations on this thread move only when the test steps them:
// what a test sees part way through an animation, and when an animation ends, do not depend on
// how fast the machine is or on how long the event loop was kept from running.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations&) = delete;
    SteppedAnimations& operator=(const SteppedAnimations&) = delete;

    // Moves every running animation on by `ms`, then lets the views show the new frame.
    void step(int ms)
    {
        // An animation started since the last step joins through queued calls: they are
        // delivered first, without the event loop (and so without timers that a stalled
        // machine has let come due).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        m_now += ms;
        advance();
        QCoreApplication::processEvents();
    }

    qint64 elapsed() const override { return m_now; }

protected:
    // The animations' clock starts again whenever one starts after none ran.
    void start() override
    {
        m_now = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
};
