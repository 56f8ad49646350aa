#include "app/SoftwareUpdater.h"

#include "app/Log.h"

SoftwareUpdater& SoftwareUpdater::shared()
{
    static SoftwareUpdater* updater = new SoftwareUpdater;
    return *updater;
}

void SoftwareUpdater::checkForUpdatesInBackground()
{
    ++m_backgroundCheckCount;
    QLOG_INFO(QStringLiteral("Checking for updates"));
    Q_EMIT backgroundCheckStarted();
}
