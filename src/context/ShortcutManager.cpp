/*
 * Mirrors the three global shortcuts for the UI and turns their key presses into signals. setup
 * copies the recorded combinations. Once per process, it also registers key-down handlers with the
 * shared ShortcutRegistry and follows the registry's shortcutChanged signal. The launcher's copy
 * is written through setOpenLauncherShortcut, so every write emits openLauncherShortcutChanged.
 * The other two copies are refreshed by the signal connection.
 */
#include "context/ShortcutManager.h"

#include "platform/Platform.h"

#include <QTimer>

ShortcutManager& ShortcutManager::shared()
{
    static ShortcutManager* manager = new ShortcutManager;
    return *manager;
}

void ShortcutManager::setup()
{
    ShortcutRegistry& registry = ShortcutRegistry::shared();
    setOpenLauncherShortcut(registry.shortcut(GlobalShortcutName::openLauncher));
    m_translateAndReplaceShortcut = registry.shortcut(GlobalShortcutName::translateAndReplace);
    m_proofreadShortcut = registry.shortcut(GlobalShortcutName::proofread);
    // Service start-up runs again after the welcome flow's sign-in; a second set of
    // handlers would open the launcher twice per key press.
    if (m_isSetUp)
        return;
    m_isSetUp = true;

    registry.onKeyDown(GlobalShortcutName::openLauncher, [] { openLauncherHandler(); });
    registry.onKeyDown(GlobalShortcutName::translateAndReplace, [this] {
        // The replace actions are posted with a zero timer, so their signals reach receivers on a
        // later loop turn; the launcher handler emits at once.
        QTimer::singleShot(0, this, [this] { Q_EMIT translateAndReplaceRequested(); });
    });
    registry.onKeyDown(GlobalShortcutName::proofread, [this] {
        QTimer::singleShot(0, this, [this] { Q_EMIT proofreadRequested(); });
    });
    // Only the two replace shortcuts are refreshed here; the launcher's copy changes only through
    // setOpenLauncherShortcut.
    connect(&registry, &ShortcutRegistry::shortcutChanged, this, [this](const QString& rawName) {
        if (rawName == GlobalShortcutName::translateAndReplace.rawValue)
            m_translateAndReplaceShortcut = GlobalShortcutName::translateAndReplace.recordedShortcut();
        else if (rawName == GlobalShortcutName::proofread.rawValue)
            m_proofreadShortcut = GlobalShortcutName::proofread.recordedShortcut();
    });
}

void ShortcutManager::openLauncherHandler()
{
    Q_EMIT shared().openLauncherRequested();
}

void ShortcutManager::setOpenLauncherShortcut(const std::optional<Shortcut>& shortcut)
{
    m_openLauncherShortcut = shortcut;
    Q_EMIT openLauncherShortcutChanged();
}

QString ShortcutManager::text(const Shortcut& shortcut)
{
    return platform::current().hotKeys().describe(shortcut.combination());
}

std::optional<MenuKeyEquivalent> ShortcutManager::menuKeyEquivalent(const Shortcut& shortcut)
{
    // Modifier flags outside this mask are dropped before they reach the menu item.
    constexpr quint64 menuModifiers = platform::modifier::capsLock | platform::modifier::command
        | platform::modifier::control | platform::modifier::numericPad | platform::modifier::option
        | platform::modifier::shift;
    const QString equivalent = platform::current().hotKeys().keyEquivalent(static_cast<quint16>(shortcut.keyCode));
    // An empty text means the key types nothing on the current layout, so there is no equivalent.
    if (equivalent.isEmpty())
        return std::nullopt;
    // Only the first character of the layout's text is kept.
    return MenuKeyEquivalent{equivalent.left(1), shortcut.modifierFlags & menuModifiers};
}

void ShortcutManager::resetForTesting()
{
    // The connection is cut before the registry is cleared, so a later setup connects afresh
    // instead of adding a second connection.
    ShortcutRegistry::shared().disconnect(this);
    ShortcutRegistry::shared().resetForTesting();
    m_openLauncherShortcut.reset();
    m_translateAndReplaceShortcut.reset();
    m_proofreadShortcut.reset();
    m_isSetUp = false;
}
