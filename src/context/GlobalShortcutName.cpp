/*
 * Gives each named global shortcut its stored combination and binds its key-down handlers to the
 * desktop's hot keys. GlobalShortcutName::recordedShortcut reads the user defaults.
 * ShortcutRegistry keeps one Entry per raw name, and the first onKeyDown for a name creates it and
 * registers its hot key. setShortcut always stores the combination but re-registers only names
 * that already have an entry. A combination recorded before any handler therefore waits in the
 * defaults until onKeyDown reads it. A pressed hot key reaches fire, which looks the name up
 * again.
 */
#include "context/GlobalShortcutName.h"

#include "core/Log.h"
#include "platform/Platform.h"
#include "core/UserDefaults.h"

namespace {

constexpr quint64 commandShift = platform::modifier::command | platform::modifier::shift; // 0x120000

// The empty text means the user cleared the shortcut.
QString encode(const std::optional<GlobalShortcut>& shortcut)
{
    // No shortcut is stored as an empty string, which recordedShortcut reads back as cleared
    // rather than as never recorded.
    return shortcut ? shortcut->storedText() : QString();
}

} // namespace

const GlobalShortcutName GlobalShortcutName::openLauncher(QStringLiteral("shortcut.openLauncher"),
                                                          GlobalShortcut{platform::keycode::space, commandShift});
const GlobalShortcutName GlobalShortcutName::translateAndReplace(QStringLiteral("shortcut.translateAndReplace"),
                                                                 GlobalShortcut{platform::keycode::r, commandShift});
const GlobalShortcutName GlobalShortcutName::proofread(QStringLiteral("shortcut.proofread"),
                                                       GlobalShortcut{platform::keycode::p, commandShift});

std::optional<GlobalShortcut> GlobalShortcutName::recordedShortcut() const
{
    const std::optional<QVariant> stored = UserDefaults::standard().object(rawValue);
    // An absent key means nothing was ever recorded, so the default applies.
    if (!stored)
        return defaultShortcut;
    const QString text = stored->toString();
    // Only an empty value stored as a string counts as cleared; an empty text converted from
    // another type falls through to parsing and then to the default.
    if (stored->typeId() == QMetaType::QString && text.isEmpty())
        return std::nullopt;
    const std::optional<GlobalShortcut> shortcut = GlobalShortcut::fromStoredText(text);
    if (!shortcut) {
        QLOG_WARNING(QStringLiteral("The stored shortcut %1 is unreadable; using its default").arg(rawValue));
        return defaultShortcut;
    }
    return shortcut;
}

ShortcutRegistry& ShortcutRegistry::shared()
{
    // Allocated on first use and never deleted.
    static ShortcutRegistry* registry = new ShortcutRegistry;
    return *registry;
}

std::optional<GlobalShortcut> ShortcutRegistry::shortcut(const GlobalShortcutName& name) const
{
    return name.recordedShortcut();
}

QString ShortcutRegistry::setShortcut(const GlobalShortcutName& name, const std::optional<GlobalShortcut>& shortcut)
{
    UserDefaults::standard().setString(name.rawValue, encode(shortcut));
    QString error;
    // A name with no handlers gets no hot key here; onKeyDown registers it later from the stored
    // value.
    if (m_entries.count(name.rawValue) != 0)
        error = registerHotKey(name.rawValue, shortcut);
    Q_EMIT shortcutChanged(name.rawValue);
    return error;
}

void ShortcutRegistry::onKeyDown(const GlobalShortcutName& name, std::function<void()> handler)
{
    // Only the first handler for a name registers the hot key; later handlers join the same entry
    // and share it.
    const bool isNew = m_entries.count(name.rawValue) == 0;
    m_entries[name.rawValue].handlers.push_back(std::move(handler));
    if (isNew)
        registerHotKey(name.rawValue, name.recordedShortcut());
}

QString ShortcutRegistry::registerHotKey(const QString& rawName, const std::optional<GlobalShortcut>& shortcut)
{
    Entry& entry = m_entries[rawName];
    platform::HotKeys& hotKeys = platform::current().hotKeys();
    // The previous hot key is released before the new one is tried, so a failed registration
    // leaves the name with no hot key at all.
    if (entry.hotKey) {
        hotKeys.unregisterHotKey(*entry.hotKey);
        entry.hotKey.reset();
    }
    if (!shortcut)
        return QString();
    const platform::HotKeyRegistration registration =
        hotKeys.registerHotKey(shortcut->combination(), [this, rawName] { fire(rawName); });
    if (!registration.ok()) {
        QLOG_WARNING(QStringLiteral("The global shortcut %1 (%2) could not be registered: %3")
                         .arg(rawName, shortcut->description(), registration.errorMessage()));
        return registration.errorMessage();
    }
    entry.hotKey = registration.id();
    return QString();
}

void ShortcutRegistry::fire(const QString& rawName)
{
    const auto it = m_entries.find(rawName);
    if (it == m_entries.end())
        return;
    // A copy: a handler may record another shortcut, which touches the entry.
    const std::vector<std::function<void()>> handlers = it->second.handlers;
    for (const std::function<void()>& handler : handlers) {
        if (handler)
            handler();
    }
}

void ShortcutRegistry::resetForTesting()
{
    platform::HotKeys& hotKeys = platform::current().hotKeys();
    for (auto& [name, entry] : m_entries) {
        if (entry.hotKey)
            hotKeys.unregisterHotKey(*entry.hotKey);
    }
    m_entries.clear();
}
