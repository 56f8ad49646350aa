#include "support/Eventually.h"
#include "accessibility/TextSelectionManager.h"
#include "app/AppDelegate.h"
#include "app/QuorbelApp.h"
#include "core/Constants.h"
#include "core/NotificationCenter.h"
#include "app/ServiceWiring.h"
#include "app/SoftwareUpdater.h"
#include "auth/AuthService.h"
#include "auth/AuthTestSupport.h"
#include "auth/SessionStore.h"
#include "auth/SignInView.h"
#include "auth/SignInWindow.h"
#include "context/ShortcutManager.h"
#include "data/DataTask.h"
#include "launcher/LauncherPanelManager.h"
#include "onboarding/PageModel.h"
#include "onboarding/SigninPage.h"
#include "onboarding/WelcomeWindow.h"
#include "windows/FloatingPanel.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "support/FakeBackendServer.h"
#include "support/LogCapture.h"
#include "support/SessionVariables.h"
#include "settings/AppSettings.h"
#include "settings/Setting.h"
#include "toolbar/ToolbarManager.h"
#include "ui/ButtonStyles.h"
#include "ui/TextFields.h"
#include "windows/SystemMenu.h"
#include "core/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>

namespace {

// A keyring that hands the stored session over only when the test says so, as the desktop's
// does some time after the program asked.
class LateSessionStore final : public SessionStore {
public:
    explicit LateSessionStore(QByteArray stored) : m_stored(std::move(stored)) {}

    void load(std::function<void(std::optional<QByteArray>)> done) override { m_waiting.push_back(std::move(done)); }
    void save(const QByteArray& data, std::function<void()> done) override
    {
        m_stored = data;
        if (done)
            done();
    }
    void remove(std::function<void()> done) override
    {
        m_stored.reset();
        if (done)
            done();
    }

    bool isAsked() const { return !m_waiting.empty(); }
    void answer()
    {
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto& done : waiting)
            done(m_stored);
    }

private:
    std::optional<QByteArray> m_stored;
    std::vector<std::function<void(std::optional<QByteArray>)>> m_waiting;
};

// Each test starts from a fresh fake desktop and fresh user defaults, like a new process.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().clear();
        resetFirstLaunchForTesting();
        Setting::resetSharedForTesting();
        auto fake = std::make_unique<platform::fake::FakePlatform>();
        desktop = fake.get();
        platform::install(std::move(fake));
        TextSelectionManager::shared().observer.reset();
        delegate.setTiming({/*updateCheckDelayMs*/ 30, /*launcherDelayMs*/ 5});
        delegate.setOpenWindow([this](const QString& id) { openedWindows << id; });
        runsBefore = DataTask::shared().performCount();
        QObject::connect(&DataTask::shared(), &DataTask::runFinished, &runsContext, [this] { ++finishedRuns; });
    }
    void TearDown() override
    {
        // The list refreshes a test started end here, not among the next test's requests.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return finishedRuns >= DataTask::shared().performCount() - runsBefore; }, eventually::patienceMs));
    }

    void markLaunchedBefore() { UserDefaults::standard().setBool(QStringLiteral("ZQ_hasLaunched"), true); }

    // The launch starts the services, whose requests go here rather than to a backend that
    // may or may not run on the machine.
    FakeBackendServer backend;
    platform::fake::FakePlatform* desktop = nullptr;
    AppDelegate delegate;
    QStringList openedWindows;
    QObject runsContext;
    int runsBefore = 0;
    int finishedRuns = 0;
};

TEST_F(AppDelegateTest, FirstLaunchOpensOnlyTheWelcomeWindow)
{
    const int setupsBefore = AuthService::shared().setupCount();
    const int tasksBefore = DataTask::shared().performCount();
    const int checksBefore = SoftwareUpdater::shared().backgroundCheckCount();

    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(openedWindows, QStringList{QStringLiteral("welcome")});
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("ZQ_hasLaunched")));
    EXPECT_EQ(desktop->application().activationPolicy(), platform::Application::ActivationPolicy::accessory);
    EXPECT_TRUE(delegate.isWatchingPasteboard());
    EXPECT_FALSE(delegate.servicesStarted());

    // Nothing else starts, even after the update-check delay has passed.
    eventually::runFor(80);
    EXPECT_FALSE(TextSelectionManager::shared().observer.has_value());
    EXPECT_EQ(AuthService::shared().setupCount(), setupsBefore);
    EXPECT_EQ(DataTask::shared().performCount(), tasksBefore);
    EXPECT_EQ(SoftwareUpdater::shared().backgroundCheckCount(), checksBefore);

    // No wake observer on the first launch.
    const int refreshesBefore = AuthService::shared().refreshCount();
    desktop->workspace().simulateWake();
    EXPECT_EQ(AuthService::shared().refreshCount(), refreshesBefore);
}

// A Wayland session is named at launch, once per installation, with what works there and
// what needs an X11 session; other sessions hear nothing of it.
TEST_F(AppDelegateTest, AWaylandSessionIsToldOnceAtLaunch)
{
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    const Case cases[] = {
        {"wayland-0", "wayland", true}, {"wayland-0", nullptr, true}, {nullptr, "wayland", true},
        {nullptr, "x11", false},        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") + " / "
                     + (c.sessionType ? c.sessionType : "(unset)"));
        const SessionVariables session(c.waylandDisplay, c.sessionType);
        UserDefaults::standard().clear();
        QStringList messages;
        const auto launch = [&messages] {
            resetFirstLaunchForTesting();
            UserDefaults::standard().removeObject(QStringLiteral("ZQ_hasLaunched"));
            AppDelegate launched;
            launched.setOpenWindow([](const QString&) {});
            launched.setShowMessage([&messages](const QString& text) { messages << text; });
            launched.applicationDidFinishLaunching();
        };
        LogCapture log;
        launch();
        ASSERT_EQ(messages.size(), c.wayland ? 1 : 0);
        EXPECT_EQ(log.linesWith("INFO", QStringLiteral("Wayland session")).size(), c.wayland ? 1 : 0);
        if (c.wayland) {
            const QString& text = messages.front();
            EXPECT_TRUE(text.contains(QStringLiteral("Wayland session")));
            EXPECT_TRUE(text.contains(QStringLiteral("XWayland")));
            EXPECT_TRUE(text.contains(QStringLiteral("tray icon")));
            EXPECT_TRUE(text.contains(QStringLiteral("X11 session")));
        }
        // The next launch in the same session says nothing more.
        launch();
        EXPECT_EQ(messages.size(), c.wayland ? 1 : 0);
    }
}

TEST_F(AppDelegateTest, NormalLaunchStartsTheServices)
{
    markLaunchedBefore();
    desktop->accessibility().setTrusted(true);
    const int setupsBefore = AuthService::shared().setupCount();
    const int checksBefore = SoftwareUpdater::shared().backgroundCheckCount();
    QSignalSpy signInRequests(&AuthService::shared(), &AuthService::signInRequested);

    delegate.applicationDidFinishLaunching();

    EXPECT_TRUE(openedWindows.isEmpty());
    EXPECT_TRUE(delegate.servicesStarted());
    EXPECT_TRUE(ShortcutManager::shared().isSetUp());
    // The lists are fetched once the stored session has been read.
    EXPECT_TRUE(QTest::qWaitFor([] { return DataTask::shared().isStarted(); }, eventually::patienceMs));
    ASSERT_TRUE(TextSelectionManager::shared().observer.has_value());
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 1);

    // The session check runs on the next turn; with no stored session it asks for a sign-in.
    EXPECT_TRUE(signInRequests.wait(10000));
    EXPECT_EQ(AuthService::shared().setupCount(), setupsBefore + 1);

    // The update check follows after its delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SoftwareUpdater::shared().backgroundCheckCount() == checksBefore + 1; }, eventually::patienceMs));

    // Wake refreshes the session, every time.
    const int refreshesBefore = AuthService::shared().refreshCount();
    desktop->workspace().simulateWake();
    desktop->workspace().simulateWake();
    EXPECT_EQ(AuthService::shared().refreshCount(), refreshesBefore + 2);
}

// Not signed in, the launcher is not shown at launch; it is built hidden a moment later all
// the same (no native window, no buffer), so the first press of its hot key only shows it. The
// waits are for events, not a speed: a loaded machine with a sanitizer build may take seconds.
TEST_F(AppDelegateTest, TheLauncherIsBuiltHiddenAfterTheLaunchEvenWithoutASession)
{
    LauncherPanelManager::shared().resetForTesting();
    AppDelegate::Timing timing = delegate.timing();
    timing.launcherPrepareDelayMs = 50;
    delegate.setTiming(timing);
    markLaunchedBefore();
    QSignalSpy signInRequests(&AuthService::shared(), &AuthService::signInRequested);

    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(LauncherPanelManager::shared().floatingPanel(), nullptr) << "not during the launch itself";
    ASSERT_TRUE(signInRequests.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return LauncherPanelManager::shared().floatingPanel() != nullptr; }, eventually::patienceMs));
    const FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(LauncherPanelManager::shared().isPresent());
    EXPECT_FALSE(panel->testAttribute(Qt::WA_WState_Created));
    LauncherPanelManager::shared().resetForTesting();
}

// The keyring answers a while after launch: the first list refresh waits for it and is sent
// with the stored session's token, rather than refused and not tried again for an hour.
TEST_F(AppDelegateTest, TheFirstListRefreshWaitsForTheStoredSessionAndCarriesItsToken)
{
    const auto issued = backend.server.issueSession("test@quorbel.app");
    ASSERT_TRUE(issued);
    auto keyring = std::make_shared<LateSessionStore>(authtest::storedSessionFor(*issued));
    AuthService::Dependencies dependencies = AuthService::defaultDependencies();
    dependencies.client.store = keyring;
    AuthService::setSharedForTesting(std::make_unique<AuthService>(std::move(dependencies)));
    // Requests carry the token of the auth service's session, as in the program.
    ServiceWiring::connectServices();
    markLaunchedBefore();
    const int refreshesBefore = DataTask::shared().performCount();
    QSignalSpy finished(&DataTask::shared(), &DataTask::runFinished);
    QSignalSpy launcherShown(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
    QSignalSpy signInRequests(&AuthService::shared(), &AuthService::signInRequested);
    LogCapture log;

    delegate.applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    ASSERT_TRUE(keyring->isAsked());
    EXPECT_EQ(DataTask::shared().performCount(), refreshesBefore);

    keyring->answer();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(DataTask::shared().performCount(), refreshesBefore + 1);
    // Templates first, then the menus, each with the session's token.
    for (const char* endpoint : {"promptTemplates", "launcherMenus"}) {
        const auto requests = backend.server.recordedRequests(endpoint);
        ASSERT_EQ(requests.size(), 1u) << endpoint;
        EXPECT_EQ(requests.front().header("Authorization"), "Bearer " + issued->accessToken) << endpoint;
    }
    EXPECT_TRUE(log.linesWith("ERROR", QStringLiteral("DataTask update failed")).isEmpty());

    // The launch check found the session good: the launcher opens, no sign-in is asked for.
    EXPECT_TRUE(launcherShown.count() > 0 || launcherShown.wait(5000));
    EXPECT_EQ(signInRequests.count(), 0);
    LauncherPanelManager::shared().resetForTesting();
    AuthService::setSharedForTesting(nullptr);
}

TEST_F(AppDelegateTest, SelectionMonitorNeedsTrustAndTheFloatingToolbar)
{
    markLaunchedBefore();

    // Not trusted: the system is asked (with its prompt) and nothing is installed.
    desktop->accessibility().setTrusted(false);
    const int promptsBefore = desktop->accessibility().promptCount();
    delegate.setupServices();
    EXPECT_EQ(desktop->accessibility().promptCount(), promptsBefore + 1);
    EXPECT_FALSE(TextSelectionManager::shared().observer.has_value());
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 0);

    // Floating toolbar switched off: no trust check at all.
    AppSettings().setShowsFloatingToolbar(false);
    desktop->accessibility().setTrusted(true);
    const int promptsAfter = desktop->accessibility().promptCount();
    delegate.setupServices();
    EXPECT_EQ(desktop->accessibility().promptCount(), promptsAfter);
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 0);
}

// The desktop's accessibility service is another process and may answer late. The start goes
// on meanwhile; the selection monitor is installed once the answer is yes, and a pause or
// resume of the toolbar made before the answer decides instead of it.
TEST_F(AppDelegateTest, ALateTrustAnswerInstallsTheMonitorUnlessThePauseToggleDecidedMeanwhile)
{
    markLaunchedBefore();
    struct Case {
        const char* what;
        bool trusted;
        QList<bool> pausesMeanwhile; // the toolbar paused (true) or resumed (false), in order
        bool installed;
        int prompts; // shown when the answer came
    };
    const Case cases[] = {
        {"yes", true, {}, true, 0},
        {"no: the prompt, and nothing", false, {}, false, 1},
        {"paused meanwhile", true, {true}, false, 0},
        {"paused and resumed meanwhile", true, {true, false}, true, 0},
        {"paused and resumed meanwhile, then no", false, {true, false}, false, 1},
    };
    TextSelectionManager& selection = TextSelectionManager::shared();
    ToolbarManager& toolbar = ToolbarManager::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toolbar.setIsPaused(false);
        selection.removeSelectionMonitor();
        desktop->accessibility().setTrusted(c.trusted);
        desktop->accessibility().holdTrustAnswers();
        const int prompts = desktop->accessibility().promptCount();

        delegate.setupServices();
        EXPECT_TRUE(delegate.servicesStarted()) << "the start waited for the answer";
        for (const bool pause : c.pausesMeanwhile)
            toolbar.setIsPaused(pause);
        eventually::runFor(20);
        EXPECT_FALSE(selection.observer.has_value()) << "installed before the answer";
        const int monitors = desktop->eventMonitors().globalMonitorCount();

        desktop->accessibility().answerTrust();
        if (c.installed)
            EXPECT_EVENTUALLY(selection.observer.has_value());
        else
            eventually::runFor(50);
        EXPECT_EQ(selection.observer.has_value(), c.installed);
        EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), monitors + (c.installed ? 1 : 0)) << "installed twice";
        EXPECT_EQ(desktop->accessibility().promptCount(), prompts + c.prompts);
    }
    toolbar.setIsPaused(false);
}

TEST_F(AppDelegateTest, StartingTheServicesTwiceKeepsOneMonitor)
{
    markLaunchedBefore();
    desktop->accessibility().setTrusted(true);
    delegate.setupServices();
    delegate.setupServices();
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 1);

    // The one remaining monitor handles each event once.
    const int handledBefore = TextSelectionManager::shared().handledEventCount();
    desktop->eventMonitors().injectGlobalEvent(platform::makeMouseEvent(platform::EventType::leftMouseDown, {10, 10}));
    EXPECT_EQ(TextSelectionManager::shared().handledEventCount(), handledBefore + 1);
}

TEST_F(AppDelegateTest, AppEnvIsNormalised)
{
    struct Case {
        std::optional<QVariant> stored;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("test")},
        {QVariant(QStringLiteral("production")), QStringLiteral("production")},
        {QVariant(QStringLiteral("test")), QStringLiteral("test")},
        {QVariant(QStringLiteral("Production")), QStringLiteral("test")},
        {QVariant(QStringLiteral(" production")), QStringLiteral("test")},
        {QVariant(QStringLiteral("")), QStringLiteral("test")},
        {QVariant(42), QStringLiteral("test")},
    };
    for (const auto& testCase : cases) {
        auto& defaults = UserDefaults::standard();
        defaults.removeObject(QStringLiteral("kAppEnv"));
        if (testCase.stored)
            defaults.setValue(QStringLiteral("kAppEnv"), *testCase.stored);
        delegate.setupAppEnv();
        EXPECT_EQ(defaults.string(QStringLiteral("kAppEnv")).value_or(QString()), testCase.expected)
            << (testCase.stored ? testCase.stored->toString().toStdString() : std::string("<absent>"));
    }
}

TEST_F(AppDelegateTest, OnlyQuorbelUrlsWithStatusUpdatedRefreshTheSession)
{
    struct Case {
        const char* url;
        int refreshes;
    };
    const Case cases[] = {
        {"quorbel://auth?status=updated", 1},
        {"quorbel:?status=updated", 1},
        {"quorbel://auth?status=updated&status=other", 1},
        {"quorbel://auth?status=other&status=updated", 0},  // only the first "status" counts
        {"quorbel://auth?status=Updated", 0},
        {"quorbel://auth?status", 0},
        {"quorbel://auth?state=updated", 0},
        {"quorbel://auth/status/updated", 0},
        {"quorbel://auth", 0},
        {"https://quorbel.app/?status=updated", 0},
        {"QUORBEL://auth?status=updated", 1},  // schemes are case-insensitive and come back lower-case
        {"", 0},
        {"quorbel://[::1/?status=updated", 0},  // malformed
        {"quorbel://auth?status=updated%20", 0},
    };
    for (const auto& testCase : cases) {
        const int before = AuthService::shared().refreshCount();
        delegate.openURLs({QUrl(QString::fromUtf8(testCase.url))});
        EXPECT_EQ(AuthService::shared().refreshCount() - before, testCase.refreshes) << testCase.url;
    }

    // Several URLs in one open event: each quorbel one is handled, others skipped.
    const int before = AuthService::shared().refreshCount();
    delegate.openURLs({QUrl(QStringLiteral("https://x?status=updated")), QUrl(QStringLiteral("quorbel://a?status=updated")),
                       QUrl(QStringLiteral("quorbel://b?status=updated"))});
    EXPECT_EQ(AuthService::shared().refreshCount() - before, 2);
}

TEST_F(AppDelegateTest, PasteboardChangesArePostedOnceEachWithThePasteboard)
{
    int posted = 0;
    QObject* postedObject = nullptr;
    QObject guard;
    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &guard,
                     [&](const QString& name, QObject* object) {
                         if (name == QLatin1String("pasteboardDidChangeNotification")) {
                             ++posted;
                             postedObject = object;
                         }
                     });
    desktop->pasteboard().setString(QStringLiteral("first"));
    ASSERT_NE(desktop->pasteboard().changeCount(), 0);

    // The first look sees a count other than 0 and posts once, although nothing was copied since launch.
    delegate.checkPasteboard();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(postedObject, &desktop->pasteboard().changes());
    delegate.checkPasteboard();
    EXPECT_EQ(posted, 1);

    // Several changes between two looks give one notification.
    desktop->pasteboard().setChangeCount(desktop->pasteboard().changeCount() + 2);
    delegate.checkPasteboard();
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(delegate.lastChangeCount(), desktop->pasteboard().changeCount());
}

// The pasteboard announces its changes; an idle program has no timer of its own waking it.
TEST_F(AppDelegateTest, ThePasteboardIsWatchedWithoutATimer)
{
    int posted = 0;
    QObject guard;
    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &guard,
                     [&](const QString& name, QObject*) {
                         if (name == QLatin1String("pasteboardDidChangeNotification"))
                             ++posted;
                     });
    markLaunchedBefore();
    delegate.applicationDidFinishLaunching();
    for (const QTimer* timer : delegate.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive() && timer->isSingleShot() == false) << "a repeating timer of " << timer->interval() << " ms";

    // A change is posted as it happens, also one made on another thread.
    desktop->pasteboard().setString(QStringLiteral("copied"));
    EXPECT_EQ(posted, 1);
    std::thread([&] { desktop->pasteboard().setString(QStringLiteral("from a worker")); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted == 2; }, eventually::patienceMs));

    // Termination stops the watch.
    delegate.applicationWillTerminate();
    EXPECT_FALSE(delegate.isWatchingPasteboard());
    desktop->pasteboard().setString(QStringLiteral("after"));
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 2);
}

// A first run of the real program object, against the fake backend: a fresh session service
// and fresh launcher and shortcuts, then the launch, which opens only the welcome window.
class FirstRunTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        desktop->accessibility().setTrusted(true);
    }
    void TearDown() override
    {
        app.reset();
        LauncherPanelManager::shared().resetForTesting();
        AuthService::setSharedForTesting(nullptr);
        AppDelegateTest::TearDown();
    }

    void launch()
    {
        app.reset();
        UserDefaults::standard().clear();
        resetFirstLaunchForTesting();
        AuthService::setSharedForTesting(std::make_unique<AuthService>(AuthService::defaultDependencies()));
        LauncherPanelManager::shared().resetForTesting();
        ShortcutManager::shared().resetForTesting();
        TextSelectionManager::shared().removeSelectionMonitor();
        QCoreApplication::processEvents();
        app = std::make_unique<QuorbelApp>();
        AppDelegate& program = app->appDelegate();
        program.setTiming({/*updateCheckDelayMs*/ 30, /*launcherDelayMs*/ 5, /*launcherPrepareDelayMs*/ 50});
        servicesStarts = std::make_unique<QSignalSpy>(&program, &AppDelegate::servicesDidStart);
        welcomeOpenAtTheStart = false;
        QObject::connect(&program, &AppDelegate::servicesDidStart, &program,
                         [this] { welcomeOpenAtTheStart = welcome && welcome->isVisible(); });
        launcherShows = std::make_unique<QSignalSpy>(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
        setupsBefore = AuthService::shared().setupCount();
        program.applicationDidFinishLaunching();
        welcome = qobject_cast<WelcomeWindow*>(app->window(QStringLiteral("welcome")));
    }

    // The welcome window's sign-in form, on its last page.
    SignInView* welcomeForm() const
    {
        for (int page = 1; page < 4; ++page)
            welcome->pagerView()->page().next();
        return qobject_cast<SigninPage*>(welcome->pagerView()->pageView(4))->signInView();
    }

    QAction* traySignIn() const
    {
        for (QAction* item : app->systemMenu().menu()->actions()) {
            if (item->text() == QLatin1String("Sign in"))
                return item;
        }
        return nullptr;
    }

    // The tray menu's "Sign in": the window it opens.
    SignInWindow* openTraySignInWindow() const
    {
        QAction* signIn = traySignIn();
        if (!signIn)
            return nullptr;
        signIn->trigger();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("signIn") && window->isVisible())
                return qobject_cast<SignInWindow*>(window);
        }
        return nullptr;
    }

    static void signInOn(SignInView* form)
    {
        form->emailField()->setText(QStringLiteral("test@quorbel.app"));
        form->passwordField()->setText(QStringLiteral("correct horse"));
        QTest::mouseClick(form->loginButton(), Qt::LeftButton);
    }

    // What a start of the services leaves behind, all of it once.
    void expectServicesStartedOnce()
    {
        EXPECT_EQ(servicesStarts->count(), 1);
        EXPECT_TRUE(app->appDelegate().servicesStarted());
        EXPECT_TRUE(ShortcutManager::shared().isSetUp()) << "the hot key does nothing";
        EXPECT_EQ(desktop->hotKeys().registeredCombinations().size(), 3);
        EXPECT_TRUE(TextSelectionManager::shared().observer.has_value()) << "the toolbar's selection monitor";
        EXPECT_EQ(AuthService::shared().setupCount(), setupsBefore + 1);
        EXPECT_EQ(launcherShows->count(), 1);
        EXPECT_TRUE(AuthService::shared().session());
        EXPECT_EQ(traySignIn(), nullptr) << "the tray still offers \"Sign in\"";
    }

    std::unique_ptr<QuorbelApp> app;
    QPointer<WelcomeWindow> welcome;
    std::unique_ptr<QSignalSpy> servicesStarts;
    std::unique_ptr<QSignalSpy> launcherShows;
    bool welcomeOpenAtTheStart = false;
    int setupsBefore = 0;
};

// A first run signs in in either of its two sign-in forms: the welcome window's last page, or
// the window the tray menu's "Sign in" opens beside it. Either way the program ends up the
// same: both windows close, the services start once, and the launch's session check finds the
// user signed in and opens the launcher, once.
TEST_F(FirstRunTest, ASignInInEitherWindowOfAFirstRunStartsTheServicesOnce)
{
    struct Case {
        const char* what;
        bool throughTheTrayWindow;
    };
    const Case cases[] = {{"signed in through the tray's sign-in window", true},
                          {"signed in through the welcome window", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch();
        ASSERT_TRUE(welcome);
        SignInView* welcomeSignIn = welcomeForm();
        // The tray menu's "Sign in", while the welcome window waits on its form.
        QPointer<SignInWindow> signInWindow = openTraySignInWindow();
        ASSERT_TRUE(signInWindow);

        signInOn(c.throughTheTrayWindow ? signInWindow->signInView() : welcomeSignIn);

        // The form signed in on shows its success message, then closes; the other one is done at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return welcome.isNull() && signInWindow.isNull(); }, eventually::patienceMs))
            << "welcome window open: " << !welcome.isNull() << ", sign-in window open: " << !signInWindow.isNull();
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcherShows->count() > 0; }, eventually::patienceMs))
            << "the launcher did not open";
        // Whatever comes late has had its time (a busy machine can only hide a second start here).
        eventually::runFor(300);
        expectServicesStartedOnce();
        // The welcome flow started them as it closed its window, not before: the launcher
        // does not come up over the window's success message.
        EXPECT_FALSE(welcomeOpenAtTheStart);
    }
}

// The welcome window closed by the user (the window manager's close) before the flow's own
// sign-in finished leaves the services to the next sign-in, wherever it is made: they start
// then, once, and the hot key and the toolbar work. Signing out and in again later starts
// nothing more.
TEST_F(FirstRunTest, ASignInAfterTheWelcomeWindowWasClosedStartsTheServicesOnce)
{
    struct Case {
        const char* what;
        bool signedInOnTheWelcomeWindow; // its success message still showing when it was closed
    };
    const Case cases[] = {{"closed, then signed in through the tray's sign-in window", false},
                          {"closed while its own sign-in's success message showed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch();
        ASSERT_TRUE(welcome);
        if (c.signedInOnTheWelcomeWindow) {
            QSignalSpy signedIn(&AuthService::shared(), &AuthService::signedIn);
            signInOn(welcomeForm());
            ASSERT_TRUE(signedIn.count() > 0 || signedIn.wait(eventually::patienceMs));
        }
        // As the window manager's close (Alt+F4) arrives: a close event from the desktop.
        ASSERT_TRUE(welcome->windowHandle());
        ASSERT_TRUE(welcome->windowHandle()->close());
        ASSERT_TRUE(QTest::qWaitFor([&] { return welcome.isNull(); }, eventually::patienceMs));
        if (!c.signedInOnTheWelcomeWindow) {
            eventually::runFor(100);
            EXPECT_EQ(servicesStarts->count(), 0) << "started before any sign-in";
            QPointer<SignInWindow> signInWindow = openTraySignInWindow();
            ASSERT_TRUE(signInWindow);
            signInOn(signInWindow->signInView());
            EXPECT_TRUE(QTest::qWaitFor([&] { return signInWindow.isNull(); }, eventually::patienceMs))
                << "the sign-in window stayed open";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcherShows->count() > 0; }, eventually::patienceMs))
            << "the launcher did not open";
        eventually::runFor(300);
        expectServicesStartedOnce();
        // The hot key opens the launcher.
        EXPECT_TRUE(desktop->hotKeys().trigger({platform::keycode::space, platform::modifier::command | platform::modifier::shift}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcherShows->count() == 2; }, eventually::patienceMs));

        // Signed out and in again: the services are running, nothing starts a second time.
        bool signedOut = false;
        AuthService::shared().signOut([&signedOut] { signedOut = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut && !AuthService::shared().session(); }, eventually::patienceMs));
        QPointer<SignInWindow> again = openTraySignInWindow();
        ASSERT_TRUE(again);
        signInOn(again->signInView());
        EXPECT_TRUE(QTest::qWaitFor([&] { return again.isNull(); }, eventually::patienceMs));
        eventually::runFor(300);
        EXPECT_EQ(servicesStarts->count(), 1) << "started again";
        EXPECT_EQ(AuthService::shared().setupCount(), setupsBefore + 1);
        EXPECT_TRUE(AuthService::shared().session());
    }
}

} // namespace
