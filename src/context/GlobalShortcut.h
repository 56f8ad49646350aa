#pragma once

#include "platform/HotKeys.h"

#include <QString>
#include <optional>

// A recorded global shortcut: one key plus modifier flags, in the program's key model
// (on Linux Command is Ctrl, Option is Alt and Control is Super).
struct GlobalShortcut {
    int keyCode = 0;
    quint64 modifierFlags = 0;
    bool operator==(const GlobalShortcut&) const = default;

    platform::KeyCombination combination() const;
    // Its name with the keys of a US layout, for the log: "Ctrl+Shift+Space". The user is
    // shown ShortcutManager::text, with the key the user's layout types.
    QString description() const;

    // Stored as "<key code>:<modifier flags>".
    QString storedText() const;
    // The shortcut a stored text holds; none when the text is unreadable (not two numbers,
    // or a key code outside 0 to 0xFFFF).
    static std::optional<GlobalShortcut> fromStoredText(const QString& text);
};
