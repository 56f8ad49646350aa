#include "context/MenuKeyEquivalent.h"

#include "platform/Events.h"

QKeySequence MenuKeyEquivalent::keySequence() const
{
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & platform::modifier::command)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers & platform::modifier::control)
        qtModifiers |= Qt::MetaModifier;
    if (modifiers & platform::modifier::option)
        qtModifiers |= Qt::AltModifier;
    if (modifiers & platform::modifier::shift)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & platform::modifier::numericPad)
        qtModifiers |= Qt::KeypadModifier;
    if (key.isEmpty())
        return {};
    Qt::Key qtKey = Qt::Key_unknown;
    if (key == QLatin1String(" ")) {
        qtKey = Qt::Key_Space;
    } else {
        const QKeySequence parsed = QKeySequence::fromString(key.toUpper(), QKeySequence::PortableText);
        if (parsed.isEmpty())
            return {};
        qtKey = parsed[0].key();
    }
    return QKeySequence(QKeyCombination(qtModifiers, qtKey));
}
