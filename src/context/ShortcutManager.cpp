#include "context/ShortcutManager.h"

#include "launcher/LauncherPanelManager.h"

ShortcutManager& ShortcutManager::shared()
{
    static ShortcutManager* manager = new ShortcutManager;
    return *manager;
}

void ShortcutManager::setup()
{
    if (m_isSetUp)
        return;
    m_isSetUp = true;
    // The recorded shortcuts and their hot-key registration come with the shortcut
    // recorder; until one is recorded the three stay empty.
    Q_EMIT openLauncherShortcutChanged();
}

void ShortcutManager::openLauncherHandler()
{
    LauncherPanelManager::shared().show();
}
