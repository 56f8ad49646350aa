#pragma once

#include "platform/Events.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

struct _XDisplay;

namespace platform::x11 {

// The layer's virtual key code for keys X cannot name.
inline constexpr quint16 unknownKeyCode = 0xFFFF;

// Translation between X key codes and the layer's virtual key codes, through keysyms:
// an X key code means the key whose unshifted keysym (first group) names that position.
// The digit row goes by position instead (its XKB key names): layouts that type symbols
// there (the French one types & é " ' ( - è _ ç à) still have their digits 1 … 0 on it.
class KeyMap {
public:
    // One X key as the server describes it: its XKB name ("AE01" is the first key of the
    // digit row on every layout) and the keysyms it types unshifted and shifted.
    struct Key {
        unsigned int code = 0;
        QByteArray name;
        unsigned long plain = 0;
        unsigned long shifted = 0;
    };

    // Reads the server's keyboard mapping; call again after a MappingNotify.
    void load(_XDisplay* display);
    // Builds the map from the keys' descriptions (what load reads from the server).
    void build(const QList<Key>& keys);

    quint16 virtualKey(unsigned int xKeyCode) const;
    // 0 when the keyboard has no key for it.
    unsigned int xKeyCode(quint16 virtualKey) const;
    // The modifier bit a modifier key sets (Ctrl → command, Super → control, Alt → option,
    // Shift → shift, Caps Lock → capsLock); 0 for other keys.
    ModifierFlags modifierOf(unsigned int xKeyCode) const;
    // The text the key types on the user's layout, unshifted or shifted; empty for keys
    // that type nothing printable.
    QString text(unsigned int xKeyCode, bool shift) const;

private:
    std::array<quint16, 256> m_virtual{};
    std::array<unsigned long, 256> m_keysym{};
    std::array<unsigned long, 256> m_shiftedKeysym{};
    std::array<unsigned int, 256> m_xForVirtual{};
};

// The keysym standing for a virtual key (US names); 0 for unknown keys.
unsigned long keysymForVirtualKey(quint16 virtualKey);
// The printable text of a keysym; empty for function and modifier keysyms.
QString keysymText(unsigned long keysym);

// X modifier masks of the layer's modifier flags (Ctrl, Super, Alt, Shift).
unsigned int xModifierMask(ModifierFlags flags);

} // namespace platform::x11
