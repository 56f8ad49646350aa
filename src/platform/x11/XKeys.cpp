/*
 * Translates between X key codes and the layer's virtual key codes, and turns keysyms into the
 * text they type. A fixed table pairs virtual keys with US unshifted keysyms, and a reverse hash
 * built from it adds a few alias keysyms. KeyMap::load reads each key code's XKB name and its
 * first-group level 0 and level 1 keysyms from the server, hands them to build, and then fills
 * remaining gaps in the virtual-to-X table by asking the server. build fills four 256-entry
 * arrays: the virtual code, plain keysym and shifted keysym for each X code, and the X code for
 * each virtual code. virtualKey, xKeyCode, modifierOf and text read only those arrays, so they
 * reflect the last load or build.
 */
#include "platform/x11/XKeys.h"

#include <xkbcommon/xkbcommon.h>

#include <QHash>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace platform::x11 {

namespace {

// One row of keyNames: a virtual key code and the keysym that row stands for.
struct KeyName {
    quint16 virtualKey;
    unsigned long keysym;
};

// Virtual key codes by the keysym their key types unshifted on a US layout.
const QList<KeyName>& keyNames()
{
    using namespace keycode;
    // Function-local static, built once on the first call; keysymForVirtualKey scans it in order,
    // so the first row for a virtual key wins.
    static const QList<KeyName> names = {
        {a, XK_a}, {s, XK_s}, {d, XK_d}, {f, XK_f}, {h, XK_h}, {g, XK_g}, {z, XK_z}, {x, XK_x},
        {c, XK_c}, {v, XK_v}, {b, XK_b}, {q, XK_q}, {w, XK_w}, {e, XK_e}, {r, XK_r}, {y, XK_y},
        {t, XK_t}, {o, XK_o}, {u, XK_u}, {i, XK_i}, {p, XK_p}, {l, XK_l}, {j, XK_j}, {k, XK_k},
        {n, XK_n}, {m, XK_m},
        {digit1, XK_1}, {digit2, XK_2}, {digit3, XK_3}, {digit4, XK_4}, {digit5, XK_5},
        {digit6, XK_6}, {digit7, XK_7}, {digit8, XK_8}, {digit9, XK_9}, {digit0, XK_0},
        {equal, XK_equal}, {minus, XK_minus}, {rightBracket, XK_bracketright},
        {leftBracket, XK_bracketleft}, {quote, XK_apostrophe}, {semicolon, XK_semicolon},
        {backslash, XK_backslash}, {comma, XK_comma}, {slash, XK_slash}, {period, XK_period},
        {grave, XK_grave}, {returnKey, XK_Return}, {tab, XK_Tab}, {space, XK_space},
        {deleteKey, XK_BackSpace}, {escape, XK_Escape},
        {command, XK_Control_L}, {54, XK_Control_R}, {shift, XK_Shift_L}, {rightShift, XK_Shift_R},
        {capsLock, XK_Caps_Lock}, {option, XK_Alt_L}, {rightOption, XK_Alt_R},
        {control, XK_Super_L}, {rightControl, XK_Super_R},
        {keypadEnter, XK_KP_Enter}, {home, XK_Home}, {pageUp, XK_Prior}, {forwardDelete, XK_Delete},
        {end, XK_End}, {pageDown, XK_Next},
        {leftArrow, XK_Left}, {rightArrow, XK_Right}, {downArrow, XK_Down}, {upArrow, XK_Up},
        {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6},
        {98, XK_F7}, {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12},
    };
    return names;
}

// Reverse of keyNames plus aliases: Shift+Tab's XK_ISO_Left_Tab counts as tab, and the Meta
// keysyms count as the Alt keys, as in modifierOf.
const QHash<unsigned long, quint16>& virtualByKeysym()
{
    static const QHash<unsigned long, quint16> table = [] {
        QHash<unsigned long, quint16> t;
        for (const KeyName& name : keyNames())
            t.insert(name.keysym, name.virtualKey);
        t.insert(XK_ISO_Left_Tab, keycode::tab);
        t.insert(XK_Meta_L, keycode::option);
        t.insert(XK_Meta_R, keycode::rightOption);
        return t;
    }();
    return table;
}

} // namespace

// Linear scan of keyNames; returns 0 when no row names virtualKey.
unsigned long keysymForVirtualKey(quint16 virtualKey)
{
    for (const KeyName& name : keyNames()) {
        if (name.virtualKey == virtualKey)
            return name.keysym;
    }
    return 0;
}

// Keysyms without a character give 0 from xkb_keysym_to_utf32, which the control-character check
// turns into an empty string; XK_Return gives 0x0d and is empty too.
QString keysymText(unsigned long keysym)
{
    // xkbcommon knows every keysym's character, the legacy named ones included (the euro
    // sign, Cyrillic, Greek, ... that common layouts still produce).
    const char32_t codePoint = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    // Control characters (Return, Tab, Escape, Delete, C1) type nothing printable.
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f) || codePoint > 0x10ffff)
        return {};
    return QString::fromUcs4(&codePoint, 1);
}

void KeyMap::load(_XDisplay* display)
{
    int minCode = 8, maxCode = 255;
    XDisplayKeycodes(display, &minCode, &maxCode);
    // XkbGetMap with no components only yields a descriptor for XkbGetNames to fill; when either
    // fails, keys get empty names and the digit row keeps whatever the keysym pass in build gives
    // it.
    XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
    const bool named = xkb && XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names
        && xkb->names->keys;
    QList<Key> keys;
    // Codes above 255 are dropped because every KeyMap table has 256 entries.
    for (int code = minCode; code <= maxCode && code < 256; ++code) {
        Key key;
        key.code = unsigned(code);
        if (named && code >= xkb->min_key_code && code <= xkb->max_key_code)
            key.name = QByteArray(xkb->names->keys[code].name, qstrnlen(xkb->names->keys[code].name, XkbKeyNameLength));
        // Group 0, levels 0 and 1: the unshifted and shifted keysyms of the first group.
        key.plain = XkbKeycodeToKeysym(display, KeyCode(code), 0, 0);
        key.shifted = XkbKeycodeToKeysym(display, KeyCode(code), 0, 1);
        keys.append(key);
    }
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    build(keys);
    // Keys the layout reaches only through another group or level still have a code.
    for (const KeyName& name : keyNames()) {
        // XKeysymToKeycode gives 0 when no key produces the keysym, which leaves the entry
        // unmapped.
        if (name.virtualKey < m_xForVirtual.size() && m_xForVirtual[name.virtualKey] == 0)
            m_xForVirtual[name.virtualKey] = XKeysymToKeycode(display, name.keysym);
    }
}

void KeyMap::build(const QList<Key>& keys)
{
    // Each call starts from empty tables, so a reload after a mapping change leaves no stale
    // entries; codes that match nothing read as unknownKeyCode.
    m_virtual.fill(unknownKeyCode);
    m_keysym.fill(0);
    m_shiftedKeysym.fill(0);
    m_xForVirtual.fill(0);
    for (const Key& key : keys) {
        if (key.code >= 256)
            continue;
        m_keysym[key.code] = key.plain;
        m_shiftedKeysym[key.code] = key.shifted;
        KeySym lower = 0, upper = 0;
        // Matching goes by the lowercase form: a key whose unshifted keysym is XK_A still maps to
        // keycode::a.
        XConvertCase(key.plain, &lower, &upper);
        const auto it = virtualByKeysym().constFind(lower);
        if (it == virtualByKeysym().cend())
            continue;
        m_virtual[key.code] = *it;
        // The lowest code wins when several keys type the same keysym.
        if (*it < m_xForVirtual.size() && m_xForVirtual[*it] == 0)
            m_xForVirtual[*it] = key.code;
    }
    // The digit row by position: AE01 … AE10 are 1 … 9 and 0 whatever they type.
    static const quint16 digits[] = {keycode::digit1, keycode::digit2, keycode::digit3, keycode::digit4,
                                     keycode::digit5, keycode::digit6, keycode::digit7, keycode::digit8,
                                     keycode::digit9, keycode::digit0};
    for (const Key& key : keys) {
        if (key.code >= 256 || key.name.size() != 4 || !key.name.startsWith("AE"))
            continue;
        bool ok = false;
        // "AE01" gives 1, which maps to digit1, and "AE10" gives 10, which maps to digit0; "AE11"
        // gives 11 and is skipped. These writes overwrite the keysym pass, so a key that types &
        // on AE01 still reads as digit1.
        const int place = key.name.mid(2).toInt(&ok);
        if (!ok || place < 1 || place > 10)
            continue;
        const quint16 digit = digits[place - 1];
        m_virtual[key.code] = digit;
        m_xForVirtual[digit] = key.code;
    }
}

quint16 KeyMap::virtualKey(unsigned int xKeyCode) const
{
    // Codes outside the table and codes that build matched to nothing both read as unknownKeyCode.
    return xKeyCode < 256 ? m_virtual[xKeyCode] : unknownKeyCode;
}

unsigned int KeyMap::xKeyCode(quint16 virtualKey) const
{
    return virtualKey < m_xForVirtual.size() ? m_xForVirtual[virtualKey] : 0;
}

ModifierFlags KeyMap::modifierOf(unsigned int xKeyCode) const
{
    if (xKeyCode >= 256)
        return 0;
    // Decided by the unshifted keysym only, so a key that is a modifier only at its shifted level
    // counts as none.
    switch (m_keysym[xKeyCode]) {
    case XK_Control_L:
    case XK_Control_R:
        return modifier::command;
    case XK_Super_L:
    case XK_Super_R:
        return modifier::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return modifier::option;
    case XK_Shift_L:
    case XK_Shift_R:
        return modifier::shift;
    case XK_Caps_Lock:
        return modifier::capsLock;
    default:
        return 0;
    }
}

QString KeyMap::text(unsigned int xKeyCode, bool shift) const
{
    if (xKeyCode >= 256)
        return {};
    // The shifted keysym is used only when the key has one; otherwise shift falls back to the
    // plain keysym.
    const unsigned long keysym = shift && m_shiftedKeysym[xKeyCode] ? m_shiftedKeysym[xKeyCode] : m_keysym[xKeyCode];
    return keysymText(keysym);
}

unsigned int xModifierMask(ModifierFlags flags)
{
    // command sets ControlMask, shift ShiftMask, option Mod1Mask and control Mod4Mask; capsLock
    // and any other flag add nothing.
    unsigned int mask = 0;
    if (flags & modifier::command)
        mask |= ControlMask;
    if (flags & modifier::shift)
        mask |= ShiftMask;
    if (flags & modifier::option)
        mask |= Mod1Mask;
    if (flags & modifier::control)
        mask |= Mod4Mask;
    return mask;
}

} // namespace platform::x11
