#pragma once

#include "platform/Events.h"

#include <optional>

namespace platform {

// Where a synthetic event enters the system's event stream.
enum class EventTapLocation { hid = 0, session = 1, annotatedSession = 2 };

// A synthetic key press or release, created by KeyEvents and then filled in by the caller.
struct KeyboardEvent {
    quint16 keyCode = 0;
    bool keyDown = true;
    ModifierFlags flags = 0;
    qint64 sourceUserData = 0; // ownEventMarker on the program's own key-downs

    friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

// Typing on the user's behalf: the program's own Copy and Paste key strokes go to the
// frontmost application as if the user had pressed them.
class KeyEvents {
public:
    virtual ~KeyEvents();

    // A new key event for `keyCode` with no flags and no user data; none when the desktop
    // cannot synthesise key events.
    virtual std::optional<KeyboardEvent> createKeyboardEvent(quint16 keyCode, bool keyDown) = 0;
    // Sends the event to the frontmost application; false when it could not be sent.
    virtual bool post(const KeyboardEvent& event, EventTapLocation tap = EventTapLocation::session) = 0;
    // Whether every event posted so far has been handed to the window that holds the keyboard
    // focus. The desktop delivers a posted event a little later; the application it went to
    // must not lose the focus before. Tells from what the desktop has sent back by now, also
    // when the program was held up meanwhile. True where the desktop cannot tell.
    virtual bool allPostedEventsDelivered() { return true; }
};

} // namespace platform
