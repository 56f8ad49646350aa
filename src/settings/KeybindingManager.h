#pragma once

#include "settings/KeyboardShortcutWrapper.h"

#include <QMap>
#include <QString>

// The default keybindings that every settings record starts from.
class KeybindingManager {
public:
    // Created on first use; never changes.
    static const KeybindingManager& shared();

    // A table of one's own (tests of the merge); the shared one has no defaults.
    explicit KeybindingManager(QMap<QString, KeyboardShortcutWrapper> defaults = {});

    QMap<QString, KeyboardShortcutWrapper> keyboardShortcuts;
    KeyboardShortcutWrapper fallbackShortcut;
};
