#include "core/Constants.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "platform/Events.h"
#include "settings/Setting.h"
#include "core/UserDefaults.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinters.h"
#include "toolbar/ToolbarManager.h"
#include "windows/SystemMenu.h"

#include <QMenu>
#include <QTest>

namespace {

// The menu as text: separators as "-", submenus as "Title>", disabled items in brackets.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            list << "-";
        else if (action->menu())
            list << action->text() + ">";
        else if (!action->isEnabled())
            list << "[" + action->text() + "]";
        else
            list << action->text();
    }
    return list;
}

QAction* item(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

AuthSession session()
{
    AuthSession s;
    s.accessToken = "token";
    s.tokenType = "bearer";
    s.expiresIn = 3600;
    s.expiresAt = double(QDateTime::currentSecsSinceEpoch() + 3600);
    s.refreshToken = "refresh";
    s.user.id = "user-1";
    s.user.email = QString("test@quorbel.app");
    return s;
}

} // namespace

class SystemMenuTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        UserDefaults::resetStandardForTesting();
        UserDefaults::standard().clear();
        Setting::resetSharedForTesting(temp.path());
        AuthService::setSharedForTesting(std::make_unique<AuthService>(AuthService::defaultDependencies()));
        // The client reports its (empty) stored session first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ShortcutManager::shared().resetForTesting();
        ToolbarManager::shared().setIsPaused(false);

        actions.openLauncher = [this] { calls << "openLauncher"; };
        actions.signIn = [this] { calls << "signIn"; };
        actions.openSettings = [this] { calls << "openSettings"; };
        actions.checkForUpdates = [this] { calls << "checkForUpdates"; };
        actions.openWindow = [this](const QString& id) { calls << "openWindow:" + id; };
        actions.quit = [this] { calls << "quit"; };
        actions.resetAllData = [this] { calls << "reset"; };
        actions.activate = [this] { calls << "activate"; };
    }
    void TearDown() override
    {
        ToolbarManager::shared().setIsPaused(false);
        UserDefaults::standard().clear();
        PlatformFake::TearDown();
    }

    QTemporaryDir temp;
    SystemMenu::Actions actions;
    QStringList calls;
};

TEST_F(SystemMenuTest, SignedOutMenuOffersSignInAndLosesItAfterSigningIn)
{
    SystemMenu menu(actions, false);
    const QString version = appVersionText();
    EXPECT_EQ(titles(menu.menu()), (QStringList{"Open Launcher", "-", "Sign in", "-", "[" + version + "]", "About Quorbel",
                                                "Check for Updates", "Settings...", "-", "Send Feedback...", "-",
                                                "Debug>", "Quit"}));
    item(menu.menu(), "Sign in")->trigger();
    EXPECT_EQ(calls, QStringList{"signIn"});

    AuthService::shared().handleAuthEvent(AuthChangeEvent::signedIn, session());
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(menu.menu()), (QStringList{"Open Launcher", "-", "[" + version + "]", "About Quorbel",
                                                "Check for Updates", "Settings...", "-", "Send Feedback...", "-",
                                                "Debug>", "Quit"}));

    AuthService::shared().handleAuthEvent(AuthChangeEvent::signedOut, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(item(menu.menu(), "Sign in"));
}

TEST_F(SystemMenuTest, ItemsRunTheirActions)
{
    SystemMenu menu(actions, false);
    EXPECT_EQ(item(menu.menu(), "Settings...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(item(menu.menu(), "Quit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    SystemMenu::setSelectedSettingsTab(SystemMenu::SettingsTab::general);
    item(menu.menu(), "About Quorbel")->trigger();
    // Activation and the tab come first; the window opens on the next turn.
    EXPECT_EQ(calls, QStringList{"activate"});
    EXPECT_EQ(SystemMenu::selectedSettingsTab(), SystemMenu::SettingsTab::about);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QStringList{"activate", "openSettings"}));
    EXPECT_EQ(UserDefaults::standard().integer("selectedSettingsTab"), 2);

    calls.clear();
    item(menu.menu(), "Settings...")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QStringList{"activate", "openSettings"}));
    EXPECT_EQ(SystemMenu::selectedSettingsTab(), SystemMenu::SettingsTab::about);

    calls.clear();
    for (const char* text : {"Open Launcher", "Check for Updates", "Send Feedback...", "Quit"})
        item(menu.menu(), text)->trigger();
    EXPECT_EQ(calls, (QStringList{"openLauncher", "checkForUpdates", "activate", "openWindow:feedback", "activate", "quit"}));
}

TEST_F(SystemMenuTest, ThePauseItemNeedsTheStoredSwitchAndFollowsThePause)
{
    SystemMenu menu(actions, false);
    // The setting is on by default, but the switch was never written to user defaults.
    EXPECT_FALSE(item(menu.menu(), "\u23F8  Pause Floating Toolbar"));

    UserDefaults::standard().setBool("kShowsFloatingToolbar", true);
    menu.rebuild();
    QAction* pause = item(menu.menu(), "\u23F8  Pause Floating Toolbar");
    ASSERT_TRUE(pause);
    pause->trigger();
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    QCoreApplication::processEvents();
    QAction* resume = item(menu.menu(), "\u23F5  Resume Floating Toolbar ");
    ASSERT_TRUE(resume);
    resume->trigger();
    EXPECT_FALSE(ToolbarManager::shared().isPaused());
}

TEST_F(SystemMenuTest, DebugSubmenuClearsDataAndSwitchesTheEnvironment)
{
    SystemMenu menu(actions, false);
    QMenu* debug = item(menu.menu(), "Debug")->menu();
    ASSERT_TRUE(debug);
    EXPECT_EQ(titles(debug), (QStringList{"Clear data", "-", "Production", "Test"}));
    EXPECT_FALSE(item(debug, "Production")->isChecked());
    EXPECT_TRUE(item(debug, "Test")->isChecked());

    item(debug, "Clear data")->trigger();
    EXPECT_TRUE(calls.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"reset"});

    calls.clear();
    item(debug, "Production")->trigger();
    EXPECT_EQ(UserDefaults::standard().string("kAppEnv"), QString("production"));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"reset"});
}

TEST_F(SystemMenuTest, OpenLauncherShowsTheRecordedShortcut)
{
    SystemMenu menu(actions, false);
    EXPECT_TRUE(item(menu.menu(), "Open Launcher")->shortcut().isEmpty());

    // Command + Shift + Space on the program's key model (space is key code 49).
    ShortcutManager::shared().setOpenLauncherShortcut(
        GlobalShortcut{49, platform::modifier::command | platform::modifier::shift});
    const QKeySequence shown = item(menu.menu(), "Open Launcher")->shortcut();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(menu.openLauncherKeyboardShortcut(), shown);

    ShortcutManager::shared().setOpenLauncherShortcut(std::nullopt);
    EXPECT_TRUE(item(menu.menu(), "Open Launcher")->shortcut().isEmpty());
    EXPECT_FALSE(menu.openLauncherKeyboardShortcut());
}
