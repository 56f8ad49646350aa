#pragma once

#include <QFlags>
#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <optional>

// Input events as the rest of the program sees them, whatever the desktop underneath:
// event types, key codes and modifier flags keep the numbering of the classic desktop
// event model the program was designed around, so the code that interprets user input
// reads the same on every backend. Backends translate their native events into these.
namespace platform {

// Event types, numbered as the event model numbers them (the numbers are used in masks).
enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

using EventMask = quint64;

// The mask bit of one event type: 1 << type.
constexpr EventMask eventMask(EventType type) { return EventMask{1} << static_cast<int>(type); }
constexpr EventMask anyEventMask = ~EventMask{0};

// Whether `mask` selects events of `type`.
constexpr bool maskMatches(EventMask mask, EventType type) { return (mask & eventMask(type)) != 0; }

// True for the pointer event types (buttons, movement, drags, scrolling).
bool isMouseEventType(EventType type);

using ModifierFlags = quint64;

// Modifier flag bits. Linux backends map Ctrl to command, Super to control and Alt to option,
// so that the shortcuts users know from their desktop keep their meaning.
namespace modifier {
inline constexpr ModifierFlags capsLock = 0x10000;
inline constexpr ModifierFlags shift = 0x20000;
inline constexpr ModifierFlags control = 0x40000;
inline constexpr ModifierFlags option = 0x80000;
inline constexpr ModifierFlags command = 0x100000;
inline constexpr ModifierFlags numericPad = 0x200000;
inline constexpr ModifierFlags help = 0x400000;
inline constexpr ModifierFlags function = 0x800000;
// The bits that mean the same on every keyboard; the low 16 bits are device-specific.
inline constexpr ModifierFlags deviceIndependentMask = 0xFFFF0000;

// Qt's modifiers in the layer's terms and back, with the Linux mapping above (Ctrl is
// command, Meta/Super is control, Alt is option; keypad keys carry numericPad). Bits with no
// counterpart are dropped.
ModifierFlags fromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers toQt(ModifierFlags flags);
} // namespace modifier

// Virtual key codes of the physical keys (US layout names; the code names the key's
// position, not the character it types).
namespace keycode {
inline constexpr quint16 a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9;
inline constexpr quint16 b = 11, q = 12, w = 13, e = 14, r = 15, y = 16, t = 17;
inline constexpr quint16 digit1 = 18, digit2 = 19, digit3 = 20, digit4 = 21, digit6 = 22, digit5 = 23;
inline constexpr quint16 equal = 24, digit9 = 25, digit7 = 26, minus = 27, digit8 = 28, digit0 = 29;
inline constexpr quint16 rightBracket = 30, o = 31, u = 32, leftBracket = 33, i = 34, p = 35;
inline constexpr quint16 returnKey = 36, l = 37, j = 38, quote = 39, k = 40, semicolon = 41;
inline constexpr quint16 backslash = 42, comma = 43, slash = 44, n = 45, m = 46, period = 47;
inline constexpr quint16 tab = 48, space = 49, grave = 50, deleteKey = 51, escape = 53;
inline constexpr quint16 command = 55, shift = 56, capsLock = 57, option = 58, control = 59;
inline constexpr quint16 rightShift = 60, rightOption = 61, rightControl = 62, function = 63;
inline constexpr quint16 keypadEnter = 76, home = 115, pageUp = 116, forwardDelete = 117;
inline constexpr quint16 end = 119, pageDown = 121;
inline constexpr quint16 leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;
} // namespace keycode

// Keys that carry no printable character, identified by the private-use or control
// character the event model puts in their characters.
enum class SpecialKey : char16_t {
    enter = 0x0003,
    tab = 0x0009,
    newline = 0x000A,
    carriageReturn = 0x000D,
    backTab = 0x0019,
    deleteKey = 0x007F,
    upArrow = 0xF700,
    downArrow = 0xF701,
    leftArrow = 0xF702,
    rightArrow = 0xF703,
    deleteForward = 0xF728,
    home = 0xF729,
    end = 0xF72B,
    pageUp = 0xF72C,
    pageDown = 0xF72D,
};

// The source user-data value the program puts on the key events it posts itself, so
// that its own monitors can tell them from the user's typing.
inline constexpr qint64 ownEventMarker = 1234;

// One input event.
struct Event {
    EventType type = EventType::mouseMoved;
    double timestamp = 0;           // seconds since an arbitrary start (system uptime)
    qint64 clickCount = 0;          // mouse button events: 1 single, 2 double ...
    quint16 keyCode = 0;            // key events
    QString characters;             // key events: the text the key types
    QString charactersIgnoringModifiers; // the same with no modifier but Shift applied
    ModifierFlags modifierFlags = 0;
    QPointF locationInScreen;       // screen coordinates: origin bottom-left of the primary screen, y up
    double scrollingDeltaX = 0;     // scroll wheel events
    double scrollingDeltaY = 0;
    bool isARepeat = false;         // key events produced by auto-repeat
    // Whether a low-level system event stands behind this one; events made up by a window
    // system without one carry no source user data.
    bool hasSystemEvent = true;
    qint64 sourceUserData = 0;      // the poster's mark (ownEventMarker for our own events)

    // The special key of a key event, from the first character ignoring modifiers.
    std::optional<SpecialKey> specialKey() const;
    bool isOwnSyntheticEvent() const { return hasSystemEvent && sourceUserData == ownEventMarker; }

    friend bool operator==(const Event&, const Event&) = default;
};

// The characters a key types on a US layout (lower case; upper case with Shift), the
// special-key character for keys that type none, or an empty string for modifier keys.
QString usLayoutCharacters(quint16 keyCode, bool shift);

// A key event the way a keyboard produces it: characters from the US layout, Shift applied.
Event makeKeyEvent(EventType type, quint16 keyCode, ModifierFlags flags = 0, double timestamp = 0);
// A modifier change (flagsChanged) leaving `flags` held.
Event makeFlagsChangedEvent(ModifierFlags flags, double timestamp = 0, quint16 keyCode = 0);
// A mouse button, movement or drag event at `location` (screen coordinates, y up).
Event makeMouseEvent(EventType type, QPointF location, double timestamp = 0, qint64 clickCount = 1);
// A scroll wheel event.
Event makeScrollEvent(QPointF location, double deltaX, double deltaY, double timestamp = 0);

// How a shortcut is named to the user: "Ctrl+Shift+Space". The modifiers carry the desktop's
// names (Super, Ctrl, Alt, Shift for control, command, option, shift), in the order the toolkit
// writes them in menus; then the key: its name for keys such as Space, Return or Backspace,
// else the character it types on the user's layout (`typed`, the first one) in upper case,
// else its US-layout character.
// The one place shortcuts are named: fields, refusals, tooltips and menus all agree with it.
QString describeKeyCombination(quint16 keyCode, ModifierFlags flags, const QString& typed = {});
// The name of one modifier flag ("Super" for control); empty for other bits.
QString modifierName(ModifierFlags flag);
// Makes the toolkit name keys as describeKeyCombination does wherever it writes a key sequence
// itself (a menu item's shortcut): "Super" where it would write "Meta", "Page Up" for "PgUp".
// Once per application; later calls do nothing.
void installQtKeyNames();

} // namespace platform
