#include "launcher/LauncherPanelManager.h"

#include "core/Log.h"

LauncherPanelManager& LauncherPanelManager::shared()
{
    static LauncherPanelManager* manager = new LauncherPanelManager;
    return *manager;
}

void LauncherPanelManager::show()
{
    ++m_showCount;
    QLOG_DEBUG(QStringLiteral("Showing the launcher"));
    Q_EMIT shown();
}
