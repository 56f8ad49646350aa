/*
 * Turns a menu key equivalent, which is a single character plus the program's modifier flags, into
 * a Qt key sequence. The space and the characters that stand for non-printing keys are matched
 * first. Any other text is left to Qt's own parsing.
 */
#include "context/MenuKeyEquivalent.h"

#include "platform/Events.h"

namespace {

// A key that types no visible character stands in a key equivalent as the event model's
// character for it (Return, Backspace, the arrows…); the menu names it as that key.
Qt::Key specialKey(char16_t character)
{
    using platform::SpecialKey;
    // Both '\t' and '\x19' map to Tab; any other character yields Key_unknown, which sends
    // keySequence on to parse the text instead.
    switch (character) {
    case u'\r': return Qt::Key_Return;
    case u'\x03': return Qt::Key_Enter;
    case u'\t':
    case u'\x19': return Qt::Key_Tab;
    case u'\x7f': return Qt::Key_Backspace;
    case u'\x1b': return Qt::Key_Escape;
    case char16_t(SpecialKey::upArrow): return Qt::Key_Up;
    case char16_t(SpecialKey::downArrow): return Qt::Key_Down;
    case char16_t(SpecialKey::leftArrow): return Qt::Key_Left;
    case char16_t(SpecialKey::rightArrow): return Qt::Key_Right;
    case char16_t(SpecialKey::deleteForward): return Qt::Key_Delete;
    case char16_t(SpecialKey::home): return Qt::Key_Home;
    case char16_t(SpecialKey::end): return Qt::Key_End;
    case char16_t(SpecialKey::pageUp): return Qt::Key_PageUp;
    case char16_t(SpecialKey::pageDown): return Qt::Key_PageDown;
    default: return Qt::Key_unknown;
    }
}

} // namespace

QKeySequence MenuKeyEquivalent::keySequence() const
{
    const Qt::KeyboardModifiers qtModifiers = platform::modifier::toQt(modifiers);
    if (key.isEmpty())
        return {};
    Qt::Key qtKey = Qt::Key_unknown;
    // The space is matched by its text, ahead of the table and the parser.
    if (key == QLatin1String(" ")) {
        qtKey = Qt::Key_Space;
    } else if (key.size() == 1 && specialKey(key.front().unicode()) != Qt::Key_unknown) {
        qtKey = specialKey(key.front().unicode());
    } else {
        // The text is uppercased before parsing, so "a" becomes "A" and yields Qt::Key_A. Text the
        // parser rejects gives an empty sequence, which drops the modifiers too.
        const QKeySequence parsed = QKeySequence::fromString(key.toUpper(), QKeySequence::PortableText);
        if (parsed.isEmpty())
            return {};
        qtKey = parsed[0].key();
    }
    return QKeySequence(QKeyCombination(qtModifiers, qtKey));
}
