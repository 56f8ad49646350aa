/*
 * Keeps the start-at-login setting, the desktop's login item for this executable and a stored flag
 * in agreement. setEnabled adds or removes the item and then checks it again; setStartAtLogin
 * writes the setting and, when the desktop disagrees, showState writes the real state back;
 * reconcileAtLaunch corrects the setting at startup.
 */
#include "settings/LaunchAtLoginHelper.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>

namespace {
// reconcileAtLaunch treats this key's absence as start at login never having been applied.
const QString launchAtLoginKey = QStringLiteral("kLaunchAtLogin");
} // namespace

QString LaunchAtLoginHelper::programPath()
{
    return QCoreApplication::applicationFilePath();
}

bool LaunchAtLoginHelper::isEnabled()
{
    return platform::current().loginItems().contains(programPath());
}

// Returns whether the item is present afterwards in both branches: true means success when
// enabling, false means success when disabling.
bool LaunchAtLoginHelper::setEnabled(bool enabled)
{
    const QString path = programPath();
    auto& loginItems = platform::current().loginItems();
    if (enabled) {
        // An item that exists already (perhaps added by the user) is left alone.
        if (!loginItems.contains(path))
            loginItems.add(path);
        // Checked again rather than assumed, and the stored flag records that result.
        const bool added = loginItems.contains(path);
        if (!added)
            QLOG_ERROR(QStringLiteral("The login item could not be added; the program will not start at login"));
        UserDefaults::standard().setBool(launchAtLoginKey, added);
        return added;
    }
    if (loginItems.contains(path))
        loginItems.remove(path);
    const bool stillThere = loginItems.contains(path);
    if (stillThere) {
        QLOG_ERROR(QStringLiteral("The login item could not be removed; the program still starts at login"));
        UserDefaults::standard().setBool(launchAtLoginKey, true);
    }
    return stillThere;
}

bool LaunchAtLoginHelper::setStartAtLogin(bool value)
{
    const AppSettings settings;
    settings.setStartAtLogin(value);
    const bool real = isEnabled();
    if (real == value)
        return value;
    showState(real);
    return real;
}

void LaunchAtLoginHelper::showState(bool real)
{
    UserDefaults::standard().setBool(launchAtLoginKey, real);
    const AppSettings settings;
    const auto general = settings.value();
    if (general.startAtLogin() == real)
        return;
    // Rebuilds the record with only startAtLogin replaced by the real state.
    settings.setValue(SettingsData::GeneralSettings(general.appAppearance, real, general.showsFloatingToolbar(),
                                                    general.userDefaultModel(), general.userDefaultModelName,
                                                    general.defaultResponseLanguage));
}

void LaunchAtLoginHelper::reconcileAtLaunch()
{
    // Nothing to reconcile when the setting is off or the item is already present.
    if (!AppSettings().value().startAtLogin() || isEnabled())
        return;
    if (!UserDefaults::standard().hasObject(launchAtLoginKey)) {
        QLOG_INFO(QStringLiteral("Start at login is on by default: adding the program's autostart entry"));
        showState(setEnabled(true));
        return;
    }
    QLOG_INFO(QStringLiteral("Start at login was on, but the desktop no longer starts the program: shown as off"));
    showState(false);
}
