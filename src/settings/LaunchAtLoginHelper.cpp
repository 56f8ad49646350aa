#include "settings/LaunchAtLoginHelper.h"

#include "platform/Platform.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>

void LaunchAtLoginHelper::setEnabled(bool enabled)
{
    const QString programPath = QCoreApplication::applicationFilePath();
    auto& loginItems = platform::current().loginItems();
    if (enabled) {
        loginItems.add(programPath);
        UserDefaults::standard().setBool(QStringLiteral("kLaunchAtLogin"), true);
        return;
    }
    if (loginItems.contains(programPath))
        loginItems.remove(programPath);
}
