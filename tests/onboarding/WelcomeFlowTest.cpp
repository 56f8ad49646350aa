/*
 * Exercises the welcome window's four-page flow on the simulated desktop. The tests cover the
 * window's shape and the program's activation policy, and paging that moves only forward through
 * the page buttons. They also cover the toolbar page's accessibility permission, the quick-start
 * settings written at once, and sign-in against the fake backend, where services start only on
 * success. Closing, appearance and wording are checked last. The fixture's counters record service
 * start-ups and settings requests, and QTest::qWaitFor waits, up to eventually::patienceMs, for
 * timers and network replies.
 */
#include "support/Eventually.h"
#include "WelcomeFixture.h"

#include "accessibility/AccessibilityPermissionMonitor.h"
#include "auth/SignInView.h"
#include "context/ShortcutManager.h"
#include "core/UserDefaults.h"
#include "onboarding/PageModel.h"
#include "onboarding/PreSettingView.h"
#include "onboarding/SettingRow.h"
#include "onboarding/SigninPage.h"
#include "onboarding/ToggleToolbarView.h"
#include "onboarding/WelcomePage.h"
#include "settings/AppSettings.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ToggleSwitch.h"
#include "ui/ButtonStyles.h"
#include "support/QtPrinters.h"
#include "ui/TextFields.h"

#include <QLabel>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTest>

using Policy = platform::Application::ActivationPolicy;

class WelcomeFlowTest : public WelcomeFixture {
protected:
    // A left click at the button's centre, the same as a user's click, so the page's own handler
    // decides what happens.
    static void press(StyledButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST_F(WelcomeFlowTest, TheWindowIsTitlelessEightHundredBySixHundredAndMakesTheProgramRegular)
{
    WelcomeWindow* window = openWelcome();
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->objectName(), QStringLiteral("welcome"));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(WindowManager::shared().openWindows().value(SceneID::welcome), window);
    // The program is regular only while the welcome window is open, and returns to accessory once
    // it closes.
    EXPECT_EQ(desktop->application().activationPolicy(), Policy::regular);
    window->close();
    EXPECT_EQ(desktop->application().activationPolicy(), Policy::accessory);
    EXPECT_EQ(servicesStarted, 0);
}

TEST_F(WelcomeFlowTest, PagesComeInOrderOnlyForwardAndOnlyByTheirButtons)
{
    WelcomeWindow* window = openWelcome();
    WelcomePagerView* pager = window->pagerView();
    // Views are numbered 1 to 4, while page().index() counts from 0, so view 4 is index 3.
    EXPECT_EQ(pager->views(), (QList<int>{1, 2, 3, 4}));
    // Every page exists from the start; the toolbar page's permission monitor already polls.
    auto* welcome = qobject_cast<WelcomePage*>(pager->pageView(1));
    auto* quickStart = qobject_cast<PreSettingView*>(pager->pageView(2));
    auto* toolbar = qobject_cast<ToggleToolbarView*>(pager->pageView(3));
    auto* signIn = qobject_cast<SigninPage*>(pager->pageView(4));
    ASSERT_TRUE(welcome && quickStart && toolbar && signIn);
    EXPECT_EQ(pager->pageView(5), nullptr);
    EXPECT_TRUE(toolbar->permissionMonitor().timer().isActive());
    EXPECT_EQ(pager->currentPageView(), welcome);
    EXPECT_EQ(pager->focusPolicy(), Qt::NoFocus);

    // Keys never turn the page.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Tab}) {
        QTest::keyClick(window, key);
        EXPECT_EQ(pager->page().index(), 0);
    }

    EXPECT_EQ(welcome->button()->text(), QStringLiteral("Let's start!"));
    press(welcome->button());
    EXPECT_EQ(pager->currentPageView(), quickStart);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(pager->currentPageView(), quickStart);
    EXPECT_EQ(quickStart->button()->text(), QStringLiteral("Continue"));
    press(quickStart->button());
    EXPECT_EQ(pager->currentPageView(), toolbar);
    // The desktop starts trusted, and the toolbar is on by default, so this page's button already
    // continues.
    ASSERT_TRUE(toolbar->buttonContinues()); // trusted, toolbar on
    press(toolbar->button());
    EXPECT_EQ(pager->currentPageView(), signIn);
    EXPECT_EQ(pager->page().index(), 3);
    // The last page has nowhere to go.
    pager->page().next();
    EXPECT_EQ(pager->currentPageView(), signIn);
    EXPECT_EQ(servicesStarted, 0);
}

TEST_F(WelcomeFlowTest, TheToolbarPageAsksForThePermissionUntilItIsThereOrTheToolbarIsOff)
{
    desktop->accessibility().setTrusted(false);
    WelcomeWindow* window = openWelcome();
    auto* toolbar = qobject_cast<ToggleToolbarView*>(window->pagerView()->pageView(3));
    window->pagerView()->page().next();
    window->pagerView()->page().next();
    ASSERT_EQ(window->pagerView()->currentPageView(), toolbar);
    EXPECT_TRUE(toolbar->toolbarToggle()->isChecked());
    EXPECT_EQ(toolbar->button()->text(), QStringLiteral("Turn On Accessibility"));
    // With the permission missing, the button only asks the fixture to open the settings; it does
    // not turn the page.
    press(toolbar->button());
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(window->pagerView()->currentPageView(), toolbar) << "the page stays";

    // Granted in the desktop's settings: the next poll shows "Continue" with no action here.
    desktop->accessibility().setTrusted(true);
    EXPECT_TRUE(QTest::qWaitFor([toolbar] { return toolbar->buttonContinues(); }, eventually::patienceMs));
    EXPECT_EQ(toolbar->button()->text(), QStringLiteral("Continue"));

    // Not granted, toolbar switched off: "Continue" at once, the switch is stored.
    desktop->accessibility().setTrusted(false);
    // Forces a permission check at once rather than waiting for the monitor's timer.
    toolbar->permissionMonitor().checkPermission();
    EXPECT_EQ(toolbar->button()->text(), QStringLiteral("Turn On Accessibility"));
    QTest::mouseClick(toolbar->toolbarToggle(), Qt::LeftButton);
    EXPECT_EQ(toolbar->button()->text(), QStringLiteral("Continue"));
    EXPECT_FALSE(AppSettings().value().showsFloatingToolbar());
    // Switching the toolbar off stores the setting and pauses the toolbar manager, which lets the
    // page continue without the permission.
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    // On again while untrusted: the system's prompt, through the toolbar manager.
    const int prompts = desktop->accessibility().promptCount();
    QTest::mouseClick(toolbar->toolbarToggle(), Qt::LeftButton);
    // Turning the toolbar back on while untrusted triggers exactly one system prompt and brings
    // the request button back.
    EXPECT_EQ(desktop->accessibility().promptCount(), prompts + 1);
    EXPECT_EQ(toolbar->button()->text(), QStringLiteral("Turn On Accessibility"));
}

// What the README says of the toolbar page: the button turns the accessibility support on, the
// page stays and its button reads "Continue" at once, and that moves on.
TEST_F(WelcomeFlowTest, TurningAccessibilityOnLeavesThePageWithContinue)
{
    desktop->accessibility().setTrusted(false);
    // Makes the fixture's settings callback grant trust, so the page must update its button
    // straight from that action.
    openingTurnsAccessibilityOn = true;
    WelcomeWindow* window = openWelcome();
    auto* toolbar = qobject_cast<ToggleToolbarView*>(window->pagerView()->pageView(3));
    window->pagerView()->page().next();
    window->pagerView()->page().next();
    ASSERT_EQ(window->pagerView()->currentPageView(), toolbar);
    ASSERT_EQ(toolbar->button()->text(), QStringLiteral("Turn On Accessibility"));
    press(toolbar->button());
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(window->pagerView()->currentPageView(), toolbar) << "the page stays";
    EXPECT_EQ(toolbar->button()->text(), QStringLiteral("Continue")) << "without waiting for the next poll";
    press(toolbar->button());
    // The second press continues to index 3 without opening the settings again.
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(window->pagerView()->page().index(), 3);
}

TEST_F(WelcomeFlowTest, QuickStartWritesTheLoginItemAndTheShortcutAtOnce)
{
    WelcomeWindow* window = openWelcome();
    auto* quickStart = qobject_cast<PreSettingView*>(window->pagerView()->pageView(2));
    window->pagerView()->page().next();
    EXPECT_TRUE(quickStart->startAtLoginToggle()->isChecked());
    // A checked toggle at first sight registers nothing; only a change writes the login item.
    EXPECT_TRUE(desktop->loginItems().items().isEmpty()) << "nothing registered until the toggle changes";
    QTest::mouseClick(quickStart->startAtLoginToggle(), Qt::LeftButton);
    // Off then on leaves the toggle checked and exactly one login item registered.
    QTest::mouseClick(quickStart->startAtLoginToggle(), Qt::LeftButton);
    EXPECT_TRUE(quickStart->startAtLoginToggle()->isChecked());
    EXPECT_EQ(desktop->loginItems().items().size(), 1);

    ShortcutRecorder* recorder = quickStart->shortcutRecorder();
    // Clicks 40 pixels in from the recorder's right edge at mid-height; the test then requires
    // recording to have started.
    QTest::mouseClick(recorder, Qt::LeftButton, {}, QPoint(recorder->width() - 40, recorder->height() / 2));
    ASSERT_TRUE(recorder->isRecording());
    // A key-down for L with command and option, injected while recording, becomes the launcher
    // shortcut; the clear button then removes it.
    desktop->eventMonitors().injectLocalEvent(platform::makeKeyEvent(
        platform::EventType::keyDown, platform::keycode::l, platform::modifier::command | platform::modifier::option));
    ASSERT_TRUE(ShortcutManager::shared().openLauncherShortcut());
    EXPECT_EQ(ShortcutManager::shared().openLauncherShortcut()->keyCode, platform::keycode::l);
    QTest::mouseClick(recorder->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(ShortcutManager::shared().openLauncherShortcut());

    // The rows: title and caption on page 2, the title alone on page 3.
    const auto rows = quickStart->findChildren<SettingRow*>();
    // Only the quick-start page's own two rows are counted; the toolbar page's single row has no
    // subtitle label at all.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleLabel()->text(), QStringLiteral("Start at login"));
    EXPECT_EQ(rows[0]->subtitleLabel()->text(), QStringLiteral("Automatically launch Quorbel when your computer restarts"));
    EXPECT_EQ(rows[1]->titleLabel()->text(), QStringLiteral("Activation shortcut"));
    const auto toolbarRows = window->pagerView()->pageView(3)->findChildren<SettingRow*>();
    ASSERT_EQ(toolbarRows.size(), 1);
    EXPECT_EQ(toolbarRows[0]->titleLabel()->text(), QStringLiteral("Show AI toolbar for selected text"));
    EXPECT_EQ(toolbarRows[0]->subtitleLabel(), nullptr);
}

TEST_F(WelcomeFlowTest, ServicesStartOnlyAfterTheSignInPageSucceeds)
{
    WelcomeWindow* window = openWelcome();
    // QPointer turns null once the window is deleted, which the later wait relies on.
    QPointer<WelcomeWindow> guard(window);
    auto* page = qobject_cast<SigninPage*>(window->pagerView()->pageView(4));
    for (int i = 0; i < 3; ++i)
        window->pagerView()->page().next();
    SignInView* form = page->signInView();

    form->emailField()->setText(QStringLiteral("test@quorbel.app"));
    form->passwordField()->setText(QStringLiteral("wrong password"));
    // The wrong password must end in an error, with no services started and the window still
    // shown.
    QTest::mouseClick(form->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->isSigningIn(); }, eventually::patienceMs));
    EXPECT_TRUE(form->isShowingError());
    EXPECT_EQ(servicesStarted, 0);
    EXPECT_TRUE(window->isVisible());

    form->passwordField()->setText(QStringLiteral("correct horse"));
    QTest::mouseClick(form->loginButton(), Qt::LeftButton);
    // The form hands over the session once its success message has gone.
    ASSERT_TRUE(QTest::qWaitFor([this] { return servicesStarted > 0; }, eventually::patienceMs));
    EXPECT_EQ(servicesStarted, 1);
    // Success starts the services exactly once, then deletes the window and removes it from the
    // window manager.
    EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, eventually::patienceMs)) << "the window was closed, not destroyed";
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::welcome));
    EXPECT_TRUE(AuthService::shared().session());
}

// The user opens the Google sign-in from the last page, leaves the browser and signs in with
// the password instead: the page takes it, and the Google attempt stops waiting.
TEST_F(WelcomeFlowTest, AGoogleSignInLeftInTheBrowserDoesNotLockTheSignInPage)
{
    WelcomeWindow* window = openWelcome();
    auto* page = qobject_cast<SigninPage*>(window->pagerView()->pageView(4));
    for (int i = 0; i < 3; ++i)
        window->pagerView()->page().next();
    SignInView* form = page->signInView();
    form->emailField()->setText(QStringLiteral("test@quorbel.app"));
    form->passwordField()->setText(QStringLiteral("correct horse"));

    // Opening the browser sign-in records one opened URL and leaves both buttons enabled, so the
    // password route stays usable.
    QTest::mouseClick(form->googleButton(), Qt::LeftButton);
    ASSERT_EQ(desktop->workspace().openedURLs().size(), 1);
    EXPECT_TRUE(AuthService::shared().isGoogleSignInWaitingForBrowser());
    EXPECT_TRUE(form->googleButton()->isEnabled());
    ASSERT_TRUE(form->loginButton()->isEnabled());

    QTest::mouseClick(form->loginButton(), Qt::LeftButton);
    // Starting the password sign-in stops the browser attempt from waiting.
    EXPECT_FALSE(AuthService::shared().isGoogleSignInWaitingForBrowser());
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->isSigningIn(); }, eventually::patienceMs));
    EXPECT_FALSE(form->isShowingError());
    EXPECT_TRUE(form->isShowingSuccess());
    ASSERT_TRUE(QTest::qWaitFor([this] { return servicesStarted > 0; }, eventually::patienceMs));
    EXPECT_EQ(servicesStarted, 1);
}

// Closing the window ends the flow for this run: the window, its pages and the toolbar page's
// permission monitor go, and the accessibility bus is asked nothing more.
TEST_F(WelcomeFlowTest, ClosingTheWindowDestroysItAndStopsThePermissionMonitor)
{
    WelcomeWindow* window = openWelcome();
    QPointer<WelcomeWindow> guard(window);
    auto* toolbar = qobject_cast<ToggleToolbarView*>(window->pagerView()->pageView(3));
    ASSERT_TRUE(toolbar);
    QPointer<AccessibilityPermissionMonitor> monitor(&toolbar->permissionMonitor());
    ASSERT_TRUE(monitor->timer().isActive());
    // Closed from the second page, so the monitor must stop even though the toolbar page was never
    // shown.
    window->pagerView()->page().next(); // closed on the second page, as a user may
    EXPECT_TRUE(window->close());
    EXPECT_EQ(desktop->application().activationPolicy(), Policy::accessory);
    EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, eventually::patienceMs)) << "the closed window is kept";
    EXPECT_TRUE(monitor.isNull()) << "the permission monitor outlives its window";
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::welcome));
    const int checks = desktop->accessibility().trustCheckCount();
    // The check count must not grow during 1200 ms of event processing after the window is gone.
    eventually::runFor(1200); // longer than one poll
    EXPECT_EQ(desktop->accessibility().trustCheckCount(), checks) << "the accessibility bus is still polled";
    EXPECT_EQ(servicesStarted, 0);
}

TEST_F(WelcomeFlowTest, TheFirstPageFollowsTheAppearance)
{
    WelcomeWindow* window = openWelcome();
    auto* welcome = qobject_cast<WelcomePage*>(window->pagerView()->pageView(1));
    EXPECT_EQ(welcome->screenshotName(), QStringLiteral("screenshot_launcher"));
    EXPECT_FALSE(welcome->screenshot()->pixmap().isNull());
    Appearances::overrideForTesting(Appearance::dark);
    // A palette change sent straight to the page stands in for the desktop turning dark; the page
    // must switch to the dark screenshot and load it.
    QEvent change(QEvent::PaletteChange); // what every widget hears when the desktop turns dark
    QCoreApplication::sendEvent(welcome, &change);
    EXPECT_EQ(welcome->screenshotName(), QStringLiteral("screenshot_launcher_dark"));
    EXPECT_FALSE(welcome->screenshot()->pixmap().isNull());
}

// The flow runs on Linux: no page speaks of the user's Mac, and the texts that did name the
// computer instead.
TEST_F(WelcomeFlowTest, NoPageNamesTheMac)
{
    WelcomeWindow* window = openWelcome();
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    // Word boundaries make only "Mac" as a whole word match, so a word such as "Macro" does not
    // fail the test.
    const QRegularExpression mac(QStringLiteral("\\bMac\\b"));
    for (const QString& text : std::as_const(texts))
        EXPECT_FALSE(mac.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Your computer's AI Vantrel: Work Smarter, Not Harder")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Automatically launch Quorbel when your computer restarts")));
}
