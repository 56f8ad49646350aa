#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

// One keybinding as settings.json stores it under "commands" / "keybindings".
struct KeyboardShortcutWrapper {
    QString name;
    QString description;
    QString context;
    QString keybinding;
    QString modifier;
    QString id;

    // All six members are required strings; anything else throws Json::DecodeError.
    static KeyboardShortcutWrapper fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const KeyboardShortcutWrapper&) const = default;
};

size_t qHash(const KeyboardShortcutWrapper& shortcut, size_t seed = 0) noexcept;
