#include "context/GlobalShortcut.h"

#include "platform/Events.h"

#include <QStringList>

platform::KeyCombination GlobalShortcut::combination() const
{
    return platform::KeyCombination{static_cast<quint16>(keyCode), modifierFlags}.normalized();
}

QString GlobalShortcut::description() const
{
    return platform::describeKeyCombination(static_cast<quint16>(keyCode), modifierFlags);
}

QString GlobalShortcut::storedText() const
{
    return QStringLiteral("%1:%2").arg(keyCode).arg(modifierFlags);
}

std::optional<GlobalShortcut> GlobalShortcut::fromStoredText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool keyOk = false;
    bool flagsOk = false;
    const int keyCode = parts[0].toInt(&keyOk);
    const quint64 flags = parts[1].toULongLong(&flagsOk);
    if (!keyOk || !flagsOk || keyCode < 0 || keyCode > 0xFFFF)
        return std::nullopt;
    return GlobalShortcut{keyCode, flags};
}
