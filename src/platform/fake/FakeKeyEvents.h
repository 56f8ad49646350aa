#pragma once

#include "platform/KeyEvents.h"

#include <QList>

#include <functional>
#include <mutex>

namespace platform::fake {

class FakePlatform;

// Synthetic key events on the simulated desktop. Every posted event is recorded. It then
// reaches the frontmost application: the responder (when set) stands for that application
// reacting to it, such as copying its selection on Command+C; and, as on the real desktop,
// the event comes back to the program's own monitors carrying its user data: to the global
// monitors while another application is in front, to the local ones while the program is.
// May be posted from any thread; monitors are always called on the main thread. With a
// delivery delay set, an event posted on the main thread reaches the application (the
// responder) and the monitors that much later, as the desktop hands it over.
class FakeKeyEvents final : public KeyEvents {
public:
    struct PostedKeyEvent {
        KeyboardEvent event;
        EventTapLocation tap = EventTapLocation::session;
        friend bool operator==(const PostedKeyEvent&, const PostedKeyEvent&) = default;
    };
    using Responder = std::function<void(const KeyboardEvent&)>;

    explicit FakeKeyEvents(FakePlatform& platform);
    ~FakeKeyEvents() override;

    std::optional<KeyboardEvent> createKeyboardEvent(quint16 keyCode, bool keyDown) override;
    bool post(const KeyboardEvent& event, EventTapLocation tap = EventTapLocation::session) override;
    bool allPostedEventsDelivered() override;

    // ---- test control -------------------------------------------------------------------
    QList<PostedKeyEvent> postedEvents() const;
    void clearPostedEvents();
    // Key-down (or key-up) events cannot be created while set.
    void setCreationFails(bool keyDown, bool fails);
    // Runs on the posting thread for every posted event, before it reaches the monitors.
    void setResponder(Responder responder);
    // How long the desktop takes to deliver an event posted on the main thread (0: at once).
    void setDeliveryDelay(int ms);

private:
    void deliver(const KeyboardEvent& event);
    void deliverToMonitors(const KeyboardEvent& event);

    FakePlatform& m_platform;
    mutable std::mutex m_mutex;
    QList<PostedKeyEvent> m_posted;
    bool m_keyDownCreationFails = false;
    bool m_keyUpCreationFails = false;
    Responder m_responder;
    int m_deliveryDelayMs = 0;
    int m_undelivered = 0;
};

} // namespace platform::fake
