#pragma once

#include "context/GlobalShortcut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// A named, user-recordable global shortcut with its default. The user's choice is kept in
// the user defaults under the raw name.
class GlobalShortcutName {
public:
    static const GlobalShortcutName openLauncher;        // "shortcut.openLauncher", Ctrl+Shift+Space
    static const GlobalShortcutName translateAndReplace; // "shortcut.translateAndReplace", Ctrl+Shift+R
    static const GlobalShortcutName proofread;           // "shortcut.proofread", Ctrl+Shift+P

    GlobalShortcutName(QString rawValue, GlobalShortcut defaultShortcut)
        : rawValue(std::move(rawValue)), defaultShortcut(defaultShortcut) {}

    // The combination stored for the name: the default until the user records another,
    // none once the user cleared it.
    std::optional<GlobalShortcut> recordedShortcut() const;

    QString rawValue;
    GlobalShortcut defaultShortcut;
    bool operator==(const GlobalShortcutName& other) const { return rawValue == other.rawValue; }
};

// Keeps the named global shortcuts: their stored combinations and their key-down handlers,
// registered with the desktop's hot keys. A combination recorded for a name takes effect at
// once for the handlers already registered for it.
class ShortcutRegistry : public QObject {
    Q_OBJECT
public:
    static ShortcutRegistry& shared();

    // The stored combination for the name (see GlobalShortcutName::recordedShortcut).
    std::optional<GlobalShortcut> shortcut(const GlobalShortcutName& name) const;
    // The recorder's store: keeps the combination (none: cleared) under the name and moves
    // the name's hot key to it. Returns an empty text, or the desktop's sentence for the
    // user when the new combination could not be registered (it is still stored).
    QString setShortcut(const GlobalShortcutName& name, const std::optional<GlobalShortcut>& shortcut);
    // Adds a key-down handler for the name; the handlers run on the main thread.
    void onKeyDown(const GlobalShortcutName& name, std::function<void()> handler);

    // Drops every handler and releases the hot keys (tests).
    void resetForTesting();

Q_SIGNALS:
    void shortcutChanged(const QString& rawName);

private:
    ShortcutRegistry() = default;
    struct Entry {
        std::vector<std::function<void()>> handlers;
        std::optional<platform::HotKeyId> hotKey;
    };
    QString registerHotKey(const QString& rawName, const std::optional<GlobalShortcut>& shortcut);
    void fire(const QString& rawName);

    std::map<QString, Entry> m_entries;
};
