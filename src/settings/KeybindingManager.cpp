/*
 * Holds a default keybinding table and a fixed fallback shortcut; shared() gives one const
 * instance built with an empty table.
 */
#include "settings/KeybindingManager.h"

const KeybindingManager& KeybindingManager::shared()
{
    static const KeybindingManager instance;
    return instance;
}

KeybindingManager::KeybindingManager(QMap<QString, KeyboardShortcutWrapper> defaults)
    : keyboardShortcuts(std::move(defaults))
    , fallbackShortcut{QStringLiteral("?"), QStringLiteral("Test"), QStringLiteral("Fallback"),
                       QStringLiteral("?"), QStringLiteral("shift"), QStringLiteral("fallback")}
{
}
