/*
 * Converts a keybinding record to and from a JSON object with six string keys, and hashes it over
 * the same six fields.
 */
#include "settings/KeyboardShortcutWrapper.h"

#include "core/Json.h"

KeyboardShortcutWrapper KeyboardShortcutWrapper::fromJson(const QJsonObject& object)
{
    KeyboardShortcutWrapper result;
    result.name = Json::requireString(object, QStringLiteral("name"));
    result.description = Json::requireString(object, QStringLiteral("description"));
    result.context = Json::requireString(object, QStringLiteral("context"));
    result.keybinding = Json::requireString(object, QStringLiteral("keybinding"));
    result.modifier = Json::requireString(object, QStringLiteral("modifier"));
    result.id = Json::requireString(object, QStringLiteral("id"));
    return result;
}

// Writes the same keys fromJson reads, so toJson output decodes back to an equal value.
QJsonObject KeyboardShortcutWrapper::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("context"), context},
        {QStringLiteral("keybinding"), keybinding},
        {QStringLiteral("modifier"), modifier},
        {QStringLiteral("id"), id},
    };
}

size_t qHash(const KeyboardShortcutWrapper& shortcut, size_t seed) noexcept
{
    // Hashes every field the defaulted operator== compares, so equal shortcuts hash equal.
    return qHashMulti(seed, shortcut.name, shortcut.description, shortcut.context, shortcut.keybinding,
                      shortcut.modifier, shortcut.id);
}
