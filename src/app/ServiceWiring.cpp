#include "app/ServiceWiring.h"

#include "app/ResetHelper.h"
#include "app/SoftwareUpdater.h"
#include "api/QuorbelService.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "core/UserDefaults.h"
#include "launcher/LauncherPanelManager.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"
#include "settings/LaunchAtLoginHelper.h"
#include "settings/Setting.h"
#include "toolbar/ToolbarManager.h"
#include "toolbar/TooltipWindowManager.h"
#include "windows/SystemMenu.h"

#include <QCoreApplication>
#include <QPointer>

namespace ServiceWiring {

namespace {

std::optional<QKeySequence> openLauncherKeySequence()
{
    if (const auto shortcut = ShortcutManager::shared().openLauncherShortcut()) {
        if (const auto equivalent = ShortcutManager::menuKeyEquivalent(*shortcut))
            return equivalent->keySequence();
    }
    return std::nullopt;
}

} // namespace

void connectServices()
{
    // Every connection hangs on one context object: connecting again drops the old ones, so
    // the services are connected once, to the instances in use now.
    static QPointer<QObject> context;
    delete context;
    context = new QObject(QCoreApplication::instance());

    QuorbelService::setAccessTokenProvider([] {
        const auto& session = AuthService::shared().session();
        return session ? session->accessToken : QString();
    });

    Setting& settings = Setting::shared();
    QObject::connect(&settings, &Setting::startAtLoginAssigned, context,
                     [](bool value) { LaunchAtLoginHelper::setEnabled(value); });
    QObject::connect(&settings, &Setting::showsFloatingToolbarAssigned, context,
                     [](bool value) { ToolbarManager::shared().setIsPaused(!value); });

    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested, context,
                     [] { LauncherPanelManager::shared().show(); });
    // The replace shortcuts act on the floating toolbar.
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::translateAndReplaceRequested, context,
                     [] { ToolbarManager::shared().translateAndReplace(); });
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::proofreadRequested, context,
                     [] { ToolbarManager::shared().proofreadAndReplace(); });
    // Explain, Summarize and Translate on the toolbar open Result pages in the launcher.
    QObject::connect(&ToolbarManager::shared(), &ToolbarManager::showLauncherRequested, context,
                     [] { LauncherPanelManager::shared().show(); });
    QObject::connect(&ToolbarManager::shared(), &ToolbarManager::openResultRequested, context,
                     [](const CommandPtr& command) { LauncherPanelManager::shared().open(command); });
    // The launcher takes over the selection the toolbar stood beside: that showing ends. Left
    // on screen under the launcher, it would outlive it, and the next selection, made while it
    // is still shown, would change nothing until the pointer's distance hid it. The pointer
    // often still rests on the toolbar button that opened the launcher: its tooltip, shown or
    // still waiting, must not come up over the launcher either.
    QObject::connect(&LauncherPanelManager::shared(), &LauncherPanelManager::shown, context, [] {
        ToolbarManager::shared().setVisible(false, std::nullopt);
        TooltipWindowManager::shared().dismiss();
    });

    // The reset signs out first: the hosted session ends and the stored one leaves the keyring.
    ResetHelper::setSignOut([](std::function<void()> done) { AuthService::shared().signOut(std::move(done)); });
}

std::unique_ptr<SystemMenu> makeSystemMenu(std::function<void(const QString& sceneId)> openWindow,
                                           bool showTrayIcon)
{
    SystemMenu::Actions actions;
    actions.openLauncher = [] { LauncherPanelManager::shared().show(); };
    actions.signIn = [] { AuthService::shared().signIn(); };
    actions.openSettings = [openWindow] {
        if (openWindow)
            openWindow(QStringLiteral("settings"));
    };
    actions.openWindow = std::move(openWindow);
    actions.toggleToolbarPause = [] { ToolbarManager::shared().setIsPaused(!ToolbarManager::shared().isPaused()); };
    actions.activate = [] { platform::current().application().activate(); };

    SystemMenu::State state;
    state.isSignedIn = [] { return AuthService::shared().session().has_value(); };
    state.showsFloatingToolbar = [] { return AppSettings().value().showsFloatingToolbar(); };
    state.isToolbarPaused = [] { return ToolbarManager::shared().isPaused(); };

    auto menu = std::make_unique<SystemMenu>(std::move(actions), std::move(state), showTrayIcon);
    SystemMenu* raw = menu.get();
    QObject::connect(raw, &SystemMenu::checkForUpdatesRequested, raw,
                     [] { SoftwareUpdater::shared().checkForUpdates(); });
    QObject::connect(raw, &SystemMenu::resetAllDataRequested, raw, [] { ResetHelper::reset(); });

    // Everything the menu shows: rebuild it when any of it changes.
    QObject::connect(&AuthService::shared(), &AuthService::sessionChanged, raw, &SystemMenu::requestRebuild);
    QObject::connect(&ToolbarManager::shared(), &ToolbarManager::isPausedChanged, raw, &SystemMenu::requestRebuild);
    QObject::connect(&Setting::shared(), &Setting::preferencesChanged, raw, &SystemMenu::requestRebuild);
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherShortcutChanged, raw,
                     [raw] { raw->setOpenLauncherKeyboardShortcut(openLauncherKeySequence()); });
    return menu;
}

} // namespace ServiceWiring
