/*
 * Creates and posts synthetic keyboard events for the simulated desktop. Every post is recorded
 * under a mutex. Delivery runs the test's responder on the posting thread, then hands the event to
 * the monitors on the workspace's thread. Events go to the local monitors when the program's own
 * pid is frontmost, otherwise to the global ones. Only posts made on that thread with a positive
 * delay are deferred by a timer, counted in m_undelivered until the timer fires. The mutex is held
 * only around shared fields, never while callbacks run.
 */
#include "platform/fake/FakeKeyEvents.h"

#include "platform/fake/FakePlatform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace platform::fake {

FakeKeyEvents::FakeKeyEvents(FakePlatform& platform) : m_platform(platform) {}

FakeKeyEvents::~FakeKeyEvents() = default;

std::optional<KeyboardEvent> FakeKeyEvents::createKeyboardEvent(quint16 keyCode, bool keyDown)
{
    const std::lock_guard lock(m_mutex);
    if (keyDown ? m_keyDownCreationFails : m_keyUpCreationFails)
        return std::nullopt;
    // Created events carry no flags and no user data.
    return KeyboardEvent{keyCode, keyDown, 0, 0};
}

bool FakeKeyEvents::post(const KeyboardEvent& event, EventTapLocation tap)
{
    QObject* context = &m_platform.workspace();
    const bool onMainThread = QThread::currentThread() == context->thread();
    int delayMs = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_posted.append({event, tap});
        // Posts from other threads ignore the delay and are delivered at once.
        if (onMainThread && m_deliveryDelayMs > 0) {
            delayMs = m_deliveryDelayMs;
            // Counted before the timer starts, so allPostedEventsDelivered reports false until its
            // callback runs.
            ++m_undelivered;
        }
    }
    if (delayMs > 0) {
        QTimer::singleShot(delayMs, context, [this, event] {
            {
                const std::lock_guard lock(m_mutex);
                // Decremented before delivery, so the count is already zero while the last delayed
                // event's handlers run.
                --m_undelivered;
            }
            deliver(event);
        });
        return true;
    }
    deliver(event);
    return true;
}

void FakeKeyEvents::deliver(const KeyboardEvent& event)
{
    Responder responder;
    {
        const std::lock_guard lock(m_mutex);
        // Copied under the lock and called outside it, so a responder may post or call
        // setResponder without deadlocking on the non-recursive mutex.
        responder = m_responder;
    }
    if (responder)
        responder(event);

    QObject* context = &m_platform.workspace();
    // On the workspace's thread the monitors run synchronously, before post returns.
    if (QThread::currentThread() == context->thread()) {
        deliverToMonitors(event);
    } else {
        // Monitors live on the main thread; the workspace object as context drops the call
        // when the platform is gone before it runs.
        QMetaObject::invokeMethod(context, [this, event] { deliverToMonitors(event); }, Qt::QueuedConnection);
    }
}

bool FakeKeyEvents::allPostedEventsDelivered()
{
    const std::lock_guard lock(m_mutex);
    return m_undelivered == 0;
}

void FakeKeyEvents::setDeliveryDelay(int ms)
{
    const std::lock_guard lock(m_mutex);
    m_deliveryDelayMs = ms;
}

void FakeKeyEvents::deliverToMonitors(const KeyboardEvent& posted)
{
    // Stamped with the platform's current time.
    Event event = makeKeyEvent(posted.keyDown ? EventType::keyDown : EventType::keyUp, posted.keyCode,
                               posted.flags, m_platform.currentTime());
    event.sourceUserData = posted.sourceUserData;
    // Key events sent to global monitors still need accessibility trust there, so they may reach
    // none.
    if (m_platform.workspace().frontmostPid() == m_platform.workspace().ownPid())
        m_platform.eventMonitors().injectLocalEvent(event);
    else
        m_platform.eventMonitors().injectGlobalEvent(event);
}

QList<FakeKeyEvents::PostedKeyEvent> FakeKeyEvents::postedEvents() const
{
    const std::lock_guard lock(m_mutex);
    return m_posted;
}

void FakeKeyEvents::clearPostedEvents()
{
    const std::lock_guard lock(m_mutex);
    m_posted.clear();
}

void FakeKeyEvents::setCreationFails(bool keyDown, bool fails)
{
    const std::lock_guard lock(m_mutex);
    (keyDown ? m_keyDownCreationFails : m_keyUpCreationFails) = fails;
}

void FakeKeyEvents::setResponder(Responder responder)
{
    const std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

} // namespace platform::fake
