#include "api/QuorbelService.h"
#include "app/ServiceWiring.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "core/UserDefaults.h"
#include "launcher/LauncherPanelManager.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "settings/AppSettings.h"
#include "settings/Setting.h"
#include "toolbar/ToolbarManager.h"
#include "windows/SystemMenu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

AuthSession signedInSession()
{
    AuthSession s;
    s.accessToken = "token-of-the-session";
    s.tokenType = "bearer";
    s.expiresIn = 3600;
    s.expiresAt = double(QDateTime::currentSecsSinceEpoch() + 3600);
    s.refreshToken = "refresh";
    s.user.id = "user-1";
    s.user.email = QString("test@quorbel.app");
    return s;
}

QAction* item(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The services as the program connects them, on a fresh fake desktop and fresh settings.
class ServiceWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        auto fake = std::make_unique<platform::fake::FakePlatform>();
        platform::install(std::move(fake));
        UserDefaults::resetStandardForTesting(temp.filePath(QStringLiteral("defaults.conf")));
        Setting::resetSharedForTesting(temp.path());
        AuthService::setSharedForTesting(std::make_unique<AuthService>(AuthService::defaultDependencies()));
        // The client reports its (empty) stored session first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ShortcutManager::shared().resetForTesting();
        ToolbarManager::shared().setIsPaused(false);
        ServiceWiring::connectServices();
    }
    void TearDown() override
    {
        QuorbelService::setAccessTokenProvider({});
        ToolbarManager::shared().setIsPaused(false);
        UserDefaults::resetStandardForTesting();
    }

    QTemporaryDir temp;
};

TEST_F(ServiceWiringTest, RequestsCarryTheSignedInSessionsToken)
{
    EXPECT_TRUE(QuorbelService::accessToken().isEmpty());
    EXPECT_TRUE(QuorbelService::userPlan().headers().value("Authorization").isEmpty());

    AuthService::shared().handleAuthEvent(AuthChangeEvent::signedIn, signedInSession());
    EXPECT_EQ(QuorbelService::userPlan().headers().value("Authorization"), QByteArray("Bearer token-of-the-session"));

    AuthService::shared().handleAuthEvent(AuthChangeEvent::signedOut, std::nullopt);
    EXPECT_TRUE(QuorbelService::userPlan().headers().value("Authorization").isEmpty());
}

TEST_F(ServiceWiringTest, SettingsSwitchesPauseTheToolbarAndWriteTheLoginItem)
{
    AppSettings settings;
    settings.setShowsFloatingToolbar(false);
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    settings.setShowsFloatingToolbar(true);
    EXPECT_FALSE(ToolbarManager::shared().isPaused());

    const QString program = QCoreApplication::applicationFilePath();
    settings.setStartAtLogin(true);
    EXPECT_TRUE(platform::current().loginItems().contains(program));
    settings.setStartAtLogin(false);
    EXPECT_FALSE(platform::current().loginItems().contains(program));

    // Connecting again (a new settings store in use) acts once per change, not twice.
    ServiceWiring::connectServices();
    int pauses = 0;
    QObject context;
    QObject::connect(&ToolbarManager::shared(), &ToolbarManager::isPausedChanged, &context, [&] { ++pauses; });
    settings.setShowsFloatingToolbar(false);
    EXPECT_EQ(pauses, 1);
}

TEST_F(ServiceWiringTest, TheOpenLauncherShortcutShowsTheLauncher)
{
    QSignalSpy shown(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
    ShortcutManager::openLauncherHandler();
    EXPECT_EQ(shown.count(), 1);
    LauncherPanelManager::shared().resetForTesting();
}

TEST_F(ServiceWiringTest, TheTrayMenuFollowsTheSessionThePauseAndTheShortcut)
{
    QStringList opened;
    auto menu = ServiceWiring::makeSystemMenu([&](const QString& id) { opened << id; }, false);
    EXPECT_TRUE(item(menu->menu(), "Sign in"));

    AuthService::shared().handleAuthEvent(AuthChangeEvent::signedIn, signedInSession());
    QCoreApplication::processEvents();
    EXPECT_FALSE(item(menu->menu(), "Sign in"));

    UserDefaults::standard().setBool("kShowsFloatingToolbar", true);
    menu->rebuild();
    item(menu->menu(), "\u23F8  Pause Floating Toolbar")->trigger();
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    QCoreApplication::processEvents();
    EXPECT_TRUE(item(menu->menu(), "\u23F5  Resume Floating Toolbar "));

    // Command + Shift + Space on the program's key model (space is key code 49).
    ShortcutManager::shared().setOpenLauncherShortcut(
        GlobalShortcut{49, platform::modifier::command | platform::modifier::shift});
    EXPECT_FALSE(item(menu->menu(), "Open Launcher")->shortcut().isEmpty());

    item(menu->menu(), "Send Feedback...")->trigger();
    EXPECT_EQ(opened, QStringList{"feedback"});
}

} // namespace
