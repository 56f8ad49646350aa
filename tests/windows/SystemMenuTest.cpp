#include "core/Constants.h"
#include "core/UserDefaults.h"
#include "support/FakeDesktop.h"
#include "support/Eventually.h"
#include "support/QtPrinters.h"
#include "windows/FloatingPanel.h"
#include "windows/SystemMenu.h"

#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <memory>

#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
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

} // namespace

class SystemMenuTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        UserDefaults::resetStandardForTesting();
        UserDefaults::standard().clear();

        actions.openLauncher = [this] { calls << "openLauncher"; };
        actions.signIn = [this] { calls << "signIn"; };
        actions.openSettings = [this] { calls << "openSettings"; };
        actions.openWindow = [this](const QString& id) { calls << "openWindow:" + id; };
        actions.toggleToolbarPause = [this] {
            calls << "togglePause";
            paused = !paused;
        };
        actions.quit = [this] { calls << "quit"; };
        actions.activate = [this] { calls << "activate"; };
        state.isSignedIn = [this] { return signedIn; };
        state.showsFloatingToolbar = [this] { return showsToolbar; };
        state.isToolbarPaused = [this] { return paused; };
    }
    void TearDown() override
    {
        UserDefaults::standard().clear();
        PlatformFake::TearDown();
    }

    // Records the signals as calls, in the order they come.
    void listen(SystemMenu& menu)
    {
        QObject::connect(&menu, &SystemMenu::checkForUpdatesRequested, [this] { calls << "checkForUpdates"; });
        QObject::connect(&menu, &SystemMenu::resetAllDataRequested, [this] { calls << "reset"; });
    }

    SystemMenu::Actions actions;
    SystemMenu::State state;
    QStringList calls;
    bool signedIn = false;
    bool showsToolbar = true;
    bool paused = false;
};

TEST_F(SystemMenuTest, SignedOutMenuOffersSignInAndLosesItAfterSigningIn)
{
    SystemMenu menu(actions, state, false);
    listen(menu);
    const QString version = appVersionText();
    EXPECT_EQ(titles(menu.menu()), (QStringList{"Open Launcher", "-", "Sign in", "-", "[" + version + "]", "About Quorbel",
                                                "Check for Updates", "Settings...", "-", "Send Feedback...", "-",
                                                "Debug>", "Quit"}));
    item(menu.menu(), "Sign in")->trigger();
    EXPECT_EQ(calls, QStringList{"signIn"});

    signedIn = true;
    menu.requestRebuild();
    menu.requestRebuild(); // a burst rebuilds once, on the next turn
    QSignalSpy rebuilt(&menu, &SystemMenu::rebuilt);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(titles(menu.menu()), (QStringList{"Open Launcher", "-", "[" + version + "]", "About Quorbel",
                                                "Check for Updates", "Settings...", "-", "Send Feedback...", "-",
                                                "Debug>", "Quit"}));

    signedIn = false;
    menu.rebuild();
    EXPECT_TRUE(item(menu.menu(), "Sign in"));
}

TEST_F(SystemMenuTest, ItemsRunTheirActions)
{
    SystemMenu menu(actions, state, false);
    listen(menu);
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
    SystemMenu menu(actions, state, false);
    listen(menu);
    // The setting is on by default, but the switch was never written to user defaults.
    EXPECT_FALSE(item(menu.menu(), "\u23F8  Pause Floating Toolbar"));

    UserDefaults::standard().setBool("kShowsFloatingToolbar", true);
    menu.rebuild();
    QAction* pause = item(menu.menu(), "\u23F8  Pause Floating Toolbar");
    ASSERT_TRUE(pause);
    pause->trigger();
    EXPECT_TRUE(paused);
    menu.rebuild();
    QAction* resume = item(menu.menu(), "\u23F5  Resume Floating Toolbar ");
    ASSERT_TRUE(resume);
    resume->trigger();
    EXPECT_FALSE(paused);
    EXPECT_EQ(calls, (QStringList{"togglePause", "togglePause"}));

    // The setting switched off hides the item even with the stored switch on.
    showsToolbar = false;
    menu.rebuild();
    EXPECT_FALSE(item(menu.menu(), "\u23F8  Pause Floating Toolbar"));
}

TEST_F(SystemMenuTest, DebugSubmenuClearsDataAndSwitchesTheEnvironment)
{
    SystemMenu menu(actions, state, false);
    listen(menu);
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

// Every rebuild makes the Debug submenu anew; the one it replaces goes with the old items, so
// a long-running program (rebuilt on every sign-in, pause and shortcut change) keeps one.
TEST_F(SystemMenuTest, RebuildsKeepOneDebugSubmenu)
{
    SystemMenu menu(actions, state, false);
    const auto submenus = [&menu] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return menu.menu()->findChildren<QMenu*>().size();
    };
    ASSERT_EQ(submenus(), 1);
    for (int i = 0; i < 5; ++i) {
        signedIn = i % 2 == 0;
        menu.rebuild();
    }
    menu.setOpenLauncherKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    menu.requestRebuild();
    QCoreApplication::processEvents();
    EXPECT_EQ(submenus(), 1);
    // The one left is the one the menu shows, and it still works.
    QMenu* debug = item(menu.menu(), "Debug")->menu();
    ASSERT_TRUE(debug);
    EXPECT_EQ(menu.menu()->findChild<QMenu*>(), debug);
    EXPECT_EQ(titles(debug), (QStringList{"Clear data", "-", "Production", "Test"}));
}

TEST_F(SystemMenuTest, OpenLauncherShowsTheRecordedShortcut)
{
    SystemMenu menu(actions, state, false);
    listen(menu);
    EXPECT_TRUE(item(menu.menu(), "Open Launcher")->shortcut().isEmpty());

    menu.setOpenLauncherKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    const QKeySequence shown = item(menu.menu(), "Open Launcher")->shortcut();
    EXPECT_EQ(shown, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    EXPECT_EQ(menu.openLauncherKeyboardShortcut(), shown);

    menu.setOpenLauncherKeyboardShortcut(std::nullopt);
    EXPECT_TRUE(item(menu.menu(), "Open Launcher")->shortcut().isEmpty());
    EXPECT_FALSE(menu.openLauncherKeyboardShortcut());
}

// The tray item opens its menu on a left click as on a right click. The right click's menu is
// shown by the tray itself, so only the left click opens it here (never twice).
TEST_F(SystemMenuTest, ALeftClickOnTheTrayItemOpensTheMenu)
{
    SystemMenu menu(actions, state, false);
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool opensHere;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::Context, false},
        {QSystemTrayIcon::DoubleClick, false},
        {QSystemTrayIcon::MiddleClick, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        menu.menu()->hide();
        Q_EMIT menu.trayIcon()->activated(c.reason);
        QCoreApplication::processEvents();
        EXPECT_EQ(menu.menu()->isVisible(), c.opensHere);
    }
    // It is the menu itself, with its items.
    menu.menu()->hide();
    Q_EMIT menu.trayIcon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(menu.menu()->isVisible());
    EXPECT_EQ(titles(menu.menu()).first(), QStringLiteral("Open Launcher"));
    item(menu.menu(), "Open Launcher")->trigger();
    EXPECT_EQ(calls, QStringList{"openLauncher"});
    menu.menu()->hide();
}

// An item opens a window of the program while another application has the focus; the window
// takes it, and then, as the menu closes, the window manager gives it back to that application
// (nobody pressed anything since the choice). The window is not left for it: the launcher stays
// shown, and every window asks for the focus again. The user's own click in that application
// afterwards still leaves it: the launcher hides, and no window asks for the focus back.
TEST_F(SystemMenuTest, AWindowAnItemOpensKeepsTheFocusThroughTheMenusClosing)
{
    desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    platform::Workspace& workspace = platform::current().workspace();
    const std::optional<pid_t> editor(501);
    const std::optional<pid_t> program(pid_t(QCoreApplication::applicationPid()));
    bool launcherPresented = false;
    FloatingPanel::Options options;
    options.isPresented = Binding<bool>{[&] { return launcherPresented; }, [&](const bool& v) { launcherPresented = v; }};
    auto launcher = std::make_unique<FloatingPanel>([](FloatingPanel*) { return new QLabel(QStringLiteral("launcher")); },
                                                    options);
    // Each item opens a window of its own.
    std::unique_ptr<QWidget> window;
    auto openWindow = [&window] {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        window->show();
        window->raise();
        window->activateWindow();
    };
    actions.openLauncher = [&launcher] { launcher->makeKeyAndOrderFront(); };
    actions.signIn = openWindow;
    actions.openSettings = openWindow;
    actions.openWindow = [&openWindow](const QString&) { openWindow(); };
    actions.activate = {};
    SystemMenu menu(actions, state, false);

    struct Case {
        const char* item;
        bool opensTheLauncher;
    };
    const Case cases[] = {{"Open Launcher", true},  {"Sign in", false},          {"Settings...", false},
                          {"About Quorbel", false}, {"Send Feedback...", false}};
    QEvent activate(QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        workspace.activateApplication(501);
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == editor);

        // The menu opens over the editor; its action, and the window's activation by the window
        // manager, once on screen.
        Q_EMIT menu.menu()->aboutToShow();
        item(menu.menu(), c.item)->trigger();
        if (!c.opensTheLauncher) {
            EXPECT_EVENTUALLY(window != nullptr); // some items open their window on the next turn
        }
        QWidget* opened = c.opensTheLauncher ? static_cast<QWidget*>(launcher.get()) : window.get();
        ASSERT_NE(opened, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(opened, eventually::patienceMs));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened, eventually::patienceMs));
        desktop->workspace().ownWindowActivated();
        QCoreApplication::sendEvent(opened, &activate);
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == program);
        const qsizetype requests = desktop->application().activatedWindows().size();

        // Then the window manager activates the application that had the focus before.
        workspace.activateApplication(501);
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == editor);
        QCoreApplication::sendEvent(opened, &deactivate);
        EXPECT_TRUE(opened->isVisible());
        if (c.opensTheLauncher) {
            EXPECT_TRUE(launcherPresented);
        }
        ASSERT_GT(desktop->application().activatedWindows().size(), requests) << "the window did not ask for the focus again";
        EXPECT_EQ(desktop->application().activatedWindows().last(), opened->windowHandle());
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == program);

        // The user clicks in the application.
        desktop->eventMonitors().injectGlobalEvent(platform::makeMouseEvent(platform::EventType::leftMouseDown, {10, 10}));
        workspace.activateApplication(501);
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == editor);
        const qsizetype before = desktop->application().activatedWindows().size();
        QCoreApplication::sendEvent(opened, &deactivate);
        EXPECT_EQ(desktop->application().activatedWindows().size(), before) << "the user's leaving was undone";
        if (c.opensTheLauncher) {
            EXPECT_FALSE(launcher->isVisible());
            EXPECT_FALSE(launcherPresented);
        }
        opened->hide();
        window.reset();
        QCoreApplication::processEvents();
    }
}

// The launcher chosen from the menu while Qt already holds the focus on it (shown again right
// after it was hidden, before Qt believed the focus-out, or still open under the menu): no
// change of the focus window tells of it, and it keeps the focus through the menu's closing all
// the same.
TEST_F(SystemMenuTest, TheLauncherAlreadyHoldingQtsFocusKeepsItThroughTheMenusClosing)
{
    desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    platform::Workspace& workspace = platform::current().workspace();
    const std::optional<pid_t> editor(501);
    FloatingPanel launcher([](FloatingPanel*) { return new QLabel(QStringLiteral("launcher")); }, {});
    actions.openLauncher = [&launcher] { launcher.makeKeyAndOrderFront(); };
    SystemMenu menu(actions, state, false);

    launcher.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher, eventually::patienceMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher, eventually::patienceMs));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&launcher, &activate);
    ASSERT_EQ(QGuiApplication::focusWindow(), launcher.windowHandle());
    // The user went to the editor; Qt has not believed the launcher's focus-out yet.
    desktop->workspace().moveKeyboardFocus(501);

    Q_EMIT menu.menu()->aboutToShow();
    item(menu.menu(), "Open Launcher")->trigger();
    ASSERT_EQ(QGuiApplication::focusWindow(), launcher.windowHandle());
    const qsizetype requests = desktop->application().activatedWindows().size();

    // The window manager hands the focus back to the editor as the menu closes.
    workspace.activateApplication(501);
    EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == editor);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&launcher, &deactivate);
    EXPECT_TRUE(launcher.isVisible()) << "the menu's hand-back hid the launcher";
    EXPECT_GT(desktop->application().activatedWindows().size(), requests) << "the launcher did not ask for the focus again";
}

// Only the return of the focus to the window that held it as the menu opened is taken back: a
// window that another program brings up after the choice keeps the focus it was given, with no
// press of the user's; and when a window of the program held the focus (the settings window),
// its getting the focus back is what the launcher keeps the focus through.
TEST_F(SystemMenuTest, OnlyTheFocusGoingBackToTheWindowThatHeldItAsTheMenuOpenedIsTakenBack)
{
    desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    desktop->addApplication(502, QStringLiteral("org.example.terminal"), QStringLiteral("Terminal"));
    platform::Workspace& workspace = platform::current().workspace();
    const std::optional<pid_t> program(pid_t(QCoreApplication::applicationPid()));
    FloatingPanel launcher([](FloatingPanel*) { return new QLabel(QStringLiteral("launcher")); }, {});
    actions.openLauncher = [&launcher] { launcher.makeKeyAndOrderFront(); };
    SystemMenu menu(actions, state, false);
    QEvent activate(QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    auto openLauncher = [&] {
        Q_EMIT menu.menu()->aboutToShow();
        item(menu.menu(), "Open Launcher")->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher, eventually::patienceMs));
        desktop->workspace().ownWindowActivated();
        QCoreApplication::sendEvent(&launcher, &activate);
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == program);
    };

    {
        SCOPED_TRACE("another program's window comes up after the choice");
        workspace.activateApplication(501);
        openLauncher();
        const qsizetype requests = desktop->application().activatedWindows().size();
        workspace.activateApplication(502);
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == std::optional<pid_t>(502));
        QCoreApplication::sendEvent(&launcher, &deactivate);
        EXPECT_EQ(desktop->application().activatedWindows().size(), requests) << "the terminal's focus was taken";
        EXPECT_FALSE(launcher.isVisible());
    }
    {
        SCOPED_TRACE("the settings window held the focus");
        QWidget settings;
        settings.resize(300, 200);
        settings.show();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, eventually::patienceMs));
        desktop->workspace().ownWindowActivated();
        openLauncher();
        EXPECT_EVENTUALLY(QGuiApplication::focusWindow() == launcher.windowHandle());
        const qsizetype requests = desktop->application().activatedWindows().size();
        // The menu's closing gives the focus back to the settings window: Qt tells the launcher it
        // lost the focus, and the launcher takes it back.
        settings.activateWindow();
        EXPECT_EVENTUALLY(desktop->application().activatedWindows().size() > requests);
        EXPECT_TRUE(launcher.isVisible()) << "the menu's hand-back hid the launcher";
        EXPECT_EQ(desktop->application().activatedWindows().last(), launcher.windowHandle());
        EXPECT_EVENTUALLY(QGuiApplication::focusWindow() == launcher.windowHandle());
        launcher.orderOut();
    }
}
