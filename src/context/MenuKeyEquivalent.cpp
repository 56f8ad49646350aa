#include "context/MenuKeyEquivalent.h"

#include "platform/Events.h"

QKeySequence MenuKeyEquivalent::keySequence() const
{
    const Qt::KeyboardModifiers qtModifiers = platform::modifier::toQt(modifiers);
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
