/*
 * Checks that the wiring step joins the program's shared services. The auth session feeds the
 * API's Authorization header, the settings switches drive the toolbar pause and the login items,
 * and the shortcut and toolbar signals open the launcher. The tray menu follows the session, the
 * pause and the shortcut. SetUp installs a fake platform and points defaults and settings at a
 * temporary directory. It then installs a fresh shared auth service and calls connectServices
 * last, so the connections attach to the singletons made for this test. The launcher tests reset
 * the shared launcher at their end, because its panel and page stack outlive one test.
 */
#include "support/Eventually.h"
#include "accessibility/TextSelectionManager.h"
#include "api/QuorbelService.h"
#include "app/ServiceWiring.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "core/UserDefaults.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/NavigationStateManager.h"
#include "llm/Command.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "settings/AppSettings.h"
#include "settings/Setting.h"
#include "toolbar/ToolbarButton.h"
#include "toolbar/ToolbarManager.h"
#include "toolbar/TooltipWindowManager.h"
#include "windows/FloatingPanel.h"
#include "windows/SystemMenu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Builds a signed-in session whose expiresAt is the current wall clock plus 3600 seconds, matching
// expiresIn, so its expiry lies an hour after the test starts.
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

// Finds a menu action by its exact visible text, leading symbols and spaces included. It returns
// nullptr when no action matches, so EXPECT_TRUE and EXPECT_FALSE on the result test whether an
// item is present.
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
    // The order matters. The platform, defaults, settings and auth service are replaced before
    // connectServices runs, so the wiring connects to this test's objects and not to an earlier
    // test's.
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test when the directory could not be made, since defaults
        // and settings are written under it.
        ASSERT_TRUE(temp.isValid());
        auto fake = std::make_unique<platform::fake::FakePlatform>();
        // The fake is installed before anything else touches the platform, so the later steps and
        // the tests work on the fake desktop.
        platform::install(std::move(fake));
        // Defaults and settings each get a fresh store inside the temporary directory, so no value
        // set by an earlier test is seen.
        UserDefaults::resetStandardForTesting(temp.filePath(QStringLiteral("defaults.conf")));
        Setting::resetSharedForTesting(temp.path());
        AuthService::setSharedForTesting(std::make_unique<AuthService>(AuthService::defaultDependencies()));
        // The client reports its (empty) stored session first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The shortcut manager and the toolbar are process-wide singletons, so state left by an
        // earlier test is cleared before wiring.
        ShortcutManager::shared().resetForTesting();
        ToolbarManager::shared().setIsPaused(false);
        // Connecting comes last, so the wiring attaches to the objects installed above.
        ServiceWiring::connectServices();
    }
    // Undoes the global changes. The access token provider is cleared, the toolbar is unpaused and
    // defaults go back to their standard store, so later tests do not inherit this test's state.
    void TearDown() override
    {
        QuorbelService::setAccessTokenProvider({});
        ToolbarManager::shared().setIsPaused(false);
        UserDefaults::resetStandardForTesting();
    }

    // Owns the per-test directory. QTemporaryDir removes it when the fixture is destroyed.
    QTemporaryDir temp;
};

// Before any sign-in the token is empty and the userPlan request has no Authorization header. A
// signedIn event makes the header "Bearer " followed by the session's access token, and a
// signedOut event removes it again.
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
    // Turning off the floating toolbar in the settings pauses the shared toolbar, and turning it
    // back on resumes it.
    AppSettings settings;
    settings.setShowsFloatingToolbar(false);
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    settings.setShowsFloatingToolbar(true);
    EXPECT_FALSE(ToolbarManager::shared().isPaused());

    // The login item is keyed by the running executable's own path.
    const QString program = QCoreApplication::applicationFilePath();
    settings.setStartAtLogin(true);
    EXPECT_TRUE(platform::current().loginItems().contains(program));
    settings.setStartAtLogin(false);
    EXPECT_FALSE(platform::current().loginItems().contains(program));

    // Connecting again (a new settings store in use) acts once per change, not twice.
    ServiceWiring::connectServices();
    // Counts isPausedChanged signals after the second connectServices. A count of 2 would mean the
    // settings change reaches the toolbar through two connections.
    int pauses = 0;
    // The lambda is tied to this local context object, so Qt drops the connection when the test
    // returns and never calls into the dead counter.
    QObject context;
    QObject::connect(&ToolbarManager::shared(), &ToolbarManager::isPausedChanged, &context, [&] { ++pauses; });
    settings.setShowsFloatingToolbar(false);
    EXPECT_EQ(pauses, 1);
}

TEST_F(ServiceWiringTest, TheOpenLauncherShortcutShowsTheLauncher)
{
    // The shortcut handler alone must raise the launcher: exactly one shown signal. The reset
    // afterwards leaves the shared launcher closed for the next test.
    QSignalSpy shown(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
    ShortcutManager::openLauncherHandler();
    EXPECT_EQ(shown.count(), 1);
    LauncherPanelManager::shared().resetForTesting();
}

TEST_F(ServiceWiringTest, TheToolbarsButtonsOpenTheLauncherAndItsResultPages)
{
    // showLauncherRequested opens the launcher at its root, with an empty page stack.
    QSignalSpy shown(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
    Q_EMIT ToolbarManager::shared().showLauncherRequested();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(LauncherPanelManager::shared().naviState().pageStack().isEmpty());

    const CommandPtr command = Command::make(QStringLiteral("Explain"), PromptTemplate::defaultTemplate());
    // openResultRequested pushes exactly one Result page, and that page's data holds the same
    // command pointer that was emitted.
    Q_EMIT ToolbarManager::shared().openResultRequested(command);
    const QList<Page>& stack = LauncherPanelManager::shared().naviState().pageStack();
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack.last().id, Page::ID::Result);
    // std::any_cast throws std::bad_any_cast when the page data holds another type, so this line
    // also checks that the stored type is CommandPtr.
    EXPECT_EQ(std::any_cast<CommandPtr>(stack.last().data), command);
    LauncherPanelManager::shared().resetForTesting();
}

// The pointer still rests on the toolbar button that opened the launcher (Explain), or on any
// button when the launcher's shortcut is pressed: that button's tooltip, already shown or still
// waiting for its delay, never stands over the launcher.
TEST_F(ServiceWiringTest, TheLauncherTakesTheToolbarsTooltipAway)
{
    // Shortens the tooltip delay to 30 ms, so the cases that wait for a shown tooltip do not wait
    // long.
    ToolbarButton::setTooltipDelayForTesting(30);
    TooltipWindowManager& tooltips = TooltipWindowManager::shared();
    // True only when a tooltip window exists and is visible; before the first tooltip the shared
    // manager may hold no window at all.
    const auto tooltipShows = [&tooltips] { return tooltips.window() && tooltips.window()->isVisible(); };
    // Four cases cross two questions: is the tooltip still pending or already shown, and is the
    // launcher opened by the shortcut or by clicking the button?
    struct Case {
        const char* name;
        bool shownBefore; // the tooltip came up before the launcher
        bool byShortcut;  // else by the button's own action (Explain)
    };
    for (const Case& c : {Case{"waiting, Explain", false, false}, Case{"shown, Explain", true, false},
                          Case{"waiting, shortcut", false, true}, Case{"shown, shortcut", true, true}}) {
        SCOPED_TRACE(c.name);
        // The button's action emits the same signal the toolbar uses, so a click goes through the
        // wiring to the launcher.
        ToolbarButton button({.imageName = QStringLiteral("list"),
                              .tooltip = QStringLiteral("Explain"),
                              .action = [] { Q_EMIT ToolbarManager::shared().showLauncherRequested(); }});
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, eventually::patienceMs));
        // A synthetic enter event at the icon's corner starts the tooltip delay, as a pointer
        // arriving would.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(button.iconButton(), &enter);
        // A tooltip must be pending here; otherwise the checks below would pass without testing
        // anything.
        ASSERT_TRUE(button.hasPendingTooltip());
        if (c.shownBefore) {
            // In the shown cases the test waits for the window to appear before opening the
            // launcher.
            ASSERT_TRUE(QTest::qWaitFor(tooltipShows, eventually::patienceMs));
        }

        if (c.byShortcut)
            ShortcutManager::openLauncherHandler();
        else
            button.iconButton()->click();
        FloatingPanel* launcher = LauncherPanelManager::shared().floatingPanel();
        // The panel must both exist and be visible before the tooltip checks mean anything.
        ASSERT_TRUE(launcher && launcher->isVisible());

        EXPECT_FALSE(button.hasPendingTooltip()) << "the tooltip would still come up over the launcher";
        EXPECT_FALSE(tooltipShows()) << "the tooltip stands over the launcher";
        // Resetting the launcher and hiding any tooltip lets the next case start with nothing on
        // screen.
        LauncherPanelManager::shared().resetForTesting();
        if (tooltips.window())
            tooltips.window()->orderOut();
    }
}

// A selection shows the toolbar; the launcher is opened over it (its shortcut, or the
// toolbar's own buttons) and closed with Esc; the next new mouse selection shows the toolbar
// beside it. A toolbar left shown under the launcher would have outlived it: the new
// selection would have changed nothing, and the pointer's distance would then have hidden it.
TEST_F(ServiceWiringTest, AfterTheLauncherTheNextSelectionShowsTheToolbar)
{
    TextSelectionManager& selection = TextSelectionManager::shared();
    ToolbarManager& toolbar = ToolbarManager::shared();
    // Builds the context of a mouse selection in another application: text, on-screen bounds, no
    // upward scrolling and a bundle id.
    const auto mouseSelection = [](const QString& text, QRectF bounds) {
        SelectedTextContext context;
        context.text = text;
        context.textBounds = bounds;
        context.isScrollingUpward = false;
        context.bundleID = QStringLiteral("org.example.Editor");
        return context;
    };
    // Three ways of opening the launcher, each run as one round: the shortcut, the toolbar's
    // launcher button signal, and a result request carrying a command.
    const std::function<void()> openLauncher[] = {
        [] { ShortcutManager::openLauncherHandler(); },
        [] { Q_EMIT ToolbarManager::shared().showLauncherRequested(); },
        [] {
            Q_EMIT ToolbarManager::shared().openResultRequested(
                Command::make(QStringLiteral("Explain"), PromptTemplate::defaultTemplate()));
        },
    };
    int round = 0;
    for (const auto& open : openLauncher) {
        SCOPED_TRACE(round);
        // y is 300, 400 and 500 in rounds 0, 1 and 2, so each round's selections lie lower than
        // the previous round's.
        const double y = 300 + 100 * round++;
        selection.setSelectedTextContext(mouseSelection(QStringLiteral("first"), QRectF(200, y, 60, 18)));
        // The first selection must show the toolbar; otherwise there is nothing for the launcher
        // to hide.
        ASSERT_TRUE(toolbar.isVisible());

        open();
        FloatingPanel* launcher = LauncherPanelManager::shared().floatingPanel();
        ASSERT_TRUE(launcher && launcher->isVisible());
        EXPECT_FALSE(toolbar.isVisible()) << "the toolbar stays shown under the launcher";
        launcher->orderOut(); // what Esc does on the launcher's pages

        // The spy is made after the launcher closes, so it counts only visibility changes caused
        // by the second selection.
        QSignalSpy shown(&toolbar, &ToolbarManager::isVisibleChanged);
        // The second selection lies 500 to the right of and 40 below the first one, well away from
        // where the first toolbar stood.
        const QRectF second(700, y + 40, 80, 18);
        selection.setSelectedTextContext(mouseSelection(QStringLiteral("second"), second));
        // A showing of its own, placed beside it: not the first selection's, still on screen.
        ASSERT_EQ(shown.count(), 1) << "the new selection did not show the toolbar";
        EXPECT_TRUE(toolbar.isVisible());

        // Clearing the selection and resetting the launcher leave both singletons ready for the
        // next round.
        selection.setSelectedTextContext(std::nullopt);
        LauncherPanelManager::shared().resetForTesting();
    }
}

TEST_F(ServiceWiringTest, TheTrayMenuFollowsTheSessionThePauseAndTheShortcut)
{
    QStringList opened;
    // The callback only records the page id it is given, so the test can see which page a menu
    // item asks to open.
    auto menu = ServiceWiring::makeSystemMenu([&](const QString& id) { opened << id; }, false);
    EXPECT_TRUE(item(menu->menu(), "Sign in"));

    AuthService::shared().handleAuthEvent(AuthChangeEvent::signedIn, signedInSession());
    // The menu reacts to the sign-in through the event loop, hence processEvents before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(item(menu->menu(), "Sign in"));

    // The floating toolbar setting is written straight into the defaults, and the menu is rebuilt
    // so that it reads the new value.
    UserDefaults::standard().setBool("kShowsFloatingToolbar", true);
    menu->rebuild();
    // Triggering the pause item must pause the shared toolbar; once the events run, the menu
    // offers the resume item instead.
    item(menu->menu(), "\u23F8  Pause Floating Toolbar")->trigger();
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    QCoreApplication::processEvents();
    EXPECT_TRUE(item(menu->menu(), "\u23F5  Resume Floating Toolbar "));

    // Command + Shift + Space on the program's key model (space is key code 49).
    ShortcutManager::shared().setOpenLauncherShortcut(
        GlobalShortcut{49, platform::modifier::command | platform::modifier::shift});
    // Once a shortcut is set, the Open Launcher item shows a key sequence.
    EXPECT_FALSE(item(menu->menu(), "Open Launcher")->shortcut().isEmpty());

    item(menu->menu(), "Send Feedback...")->trigger();
    // Send Feedback passes the id "feedback" to the callback and nothing else.
    EXPECT_EQ(opened, QStringList{"feedback"});
}

} // namespace
