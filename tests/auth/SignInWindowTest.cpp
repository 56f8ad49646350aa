/*
 * Tests the sign-in window end to end on the simulated desktop: where it opens, how it moves, what
 * a second request does, when its buttons are enabled, the toasts and texts for success and each
 * failure, and the Google flow through a loopback listener with a simulated browser.
 * SignInWindowTest shows the window through SignInWindowManager and records each session and error
 * the requester is told of, so a test can check both what the view shows and what the caller
 * hears, and in which order. The activation policy is read back to follow the program switching
 * between regular while the window is open and accessory after.
 */
#include "support/Eventually.h"
#include "auth/SignInTestSupport.h"
#include "support/MouseDrag.h"
#include "auth/SignInView.h"
#include "auth/SignInWindow.h"
#include "ui/ButtonStyles.h"
#include "ui/TextFields.h"
#include "ui/Toaster.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>

using Policy = platform::Application::ActivationPolicy;

TEST(SignInWindowPlacement, OriginSitsFiftyPointsOffTheCentre)
{
    // The origin is the centred frame moved 50 left and 50 up in y-up coordinates: (1440 - 500) /
    // 2 = 470, minus 50 is 420; (900 - 700) / 2 = 100, plus 50 is 150.
    EXPECT_EQ(SignInWindowManager::frameOrigin({0, 0, 1440, 900}), QPointF(420, 150));
    // A screen at x 1440, y -200: 1440 + (1920 - 500) / 2 - 50 = 2100 and -200 + (1080 - 700) / 2
    // + 50 = 40.
    EXPECT_EQ(SignInWindowManager::frameOrigin({1440, -200, 1920, 1080}), QPointF(2100, 40));
}

class SignInWindowTest : public SignInFixture {
protected:
    Policy policy() const { return desktop->application().activationPolicy(); }
    SignInWindowManager manager;
    QList<AuthSession> successes;
    QList<AuthClientError> errors;

    void showWindow()
    {
        // The success handler asserts the order: the window is already gone or hidden when the
        // requester receives the session.
        manager.show([this](const AuthSession& session) {
            // The window is closed before the requester hears of the session.
            EXPECT_TRUE(!manager.signInWindow() || !manager.signInWindow()->isVisible());
            successes << session;
        }, [this](const AuthClientError& error) { errors << error; });
    }
    SignInView* view() const { return manager.signInWindow()->signInView(); }
    void type(const QString& email, const QString& password)
    {
        view()->emailField()->setText(email);
        view()->passwordField()->setText(password);
    }
    bool waitForAttempt()
    {
        // The attempt counts as over when the view leaves its signing-in state, whether it
        // succeeded or failed.
        return QTest::qWaitFor([this] { return !view()->isSigningIn(); }, eventually::patienceMs);
    }

    // The loopback address the Google page sends the browser back to.
    QUrl googleRedirect() const
    {
        const auto opened = desktop->workspace().openedURLs();
        // With no URL opened yet, an empty QUrl is returned, which callers reject through isValid.
        return opened.isEmpty() ? QUrl()
                                : QUrl(QUrlQuery(opened.last()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    }
    static bool listens(const QUrl& address)
    {
        QTcpSocket socket;
        // Only the port is taken from the address; the listener is always reached on the local
        // host.
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(address.port()));
        // A connection within five seconds means the loopback listener still accepts; a refusal or
        // a timeout gives false.
        return socket.waitForConnected(5000);
    }
    // What the browser does: loads Google's page and follows its redirect back to the program.
    void browse(const QUrl& url)
    {
        QNetworkReply* reply = browser.get(QNetworkRequest(url));
        // The reply deletes itself once finished, since no caller keeps it.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    // A network manager of the test's own, standing in for the external browser.
    QNetworkAccessManager browser;
};

TEST_F(SignInWindowTest, OpensOnTheScreenUnderTheMouseAndMakesTheProgramRegular)
{
    desktop->screens().setMouseLocation({700, 400});
    showWindow();
    SignInWindow* window = manager.signInWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), "signIn");
    EXPECT_TRUE(window->windowTitle().isEmpty());
    // Frame (420, 150, 500, 700) in screen coordinates on the 1440 × 900 screen, y up.
    EXPECT_EQ(window->geometry(), QRect(420, 900 - 150 - 700, 500, 700));
    // The manager registers the window under its scene, which is how other code finds it.
    EXPECT_EQ(WindowManager::shared().openWindows().value(SceneID::signIn), window);
    // Opening the window switches the program from the fixture's accessory policy to regular.
    EXPECT_EQ(policy(), Policy::regular);

    // Content: 480 wide, 80 from the top; the form is 280 wide.
    EXPECT_EQ(view()->emailField()->width(), 280);
    EXPECT_EQ(view()->loginButton()->height(), 36);
    EXPECT_EQ(view()->googleButton()->height(), 40);
    EXPECT_EQ(view()->googleButton()->width(), 280);
    EXPECT_EQ(view()->loginButton()->text(), "login");
    EXPECT_EQ(view()->googleButton()->text(), "Continue with Google");

    window->close();
    // The close is handled through the event loop, so queued events run before the scene and
    // policy are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::signIn));
    // With the window gone the program returns to accessory.
    EXPECT_EQ(policy(), Policy::accessory);
}

TEST_F(SignInWindowTest, DraggingTheBackgroundMovesTheWindow)
{
    showWindow();
    SignInWindow* window = manager.signInWindow();
    ASSERT_TRUE(window);
    const QPoint before = window->pos();
    // The point (10, 10) is expected to lie on the background, outside any control.
    QWidget* background = window->childAt(QPoint(10, 10));
    ASSERT_TRUE(background);
    // The press point is mapped into the background's coordinates; the window must move by exactly
    // the drag offset.
    dragWithLeftButton(background, background->mapFrom(window, QPoint(10, 10)), QPoint(-30, 45));
    EXPECT_EQ(window->pos(), before + QPoint(-30, 45));
    // A press on a control stays the control's.
    QWidget* button = view()->loginButton();
    dragWithLeftButton(button, button->rect().center(), QPoint(50, 50));
    // The drag on the button left the window where the first drag put it.
    EXPECT_EQ(window->pos(), before + QPoint(-30, 45));
}

TEST_F(SignInWindowTest, WithNoScreenUnderTheMouseTheWindowSitsAtTheOrigin)
{
    desktop->screens().setMouseLocation({-500, -500});
    showWindow();
    // Fallback frame origin (0, 0) in y-up coordinates: the top edge in Qt coordinates is 900 -
    // 700 = 200.
    EXPECT_EQ(manager.signInWindow()->geometry(), QRect(0, 900 - 700, 500, 700));
}

TEST_F(SignInWindowTest, ASecondRequestReplacesTheWindowWithAFreshOne)
{
    showWindow();
    // QPointer turns null if the first window is deleted, so the checks below hold whether it was
    // deleted or only hidden.
    QPointer<SignInWindow> first = manager.signInWindow();
    type("test@quorbel.app", "typed");
    showWindow();
    QCoreApplication::processEvents();
    EXPECT_NE(manager.signInWindow(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    int visible = 0;
    // Counts visible top-level widgets named signIn; exactly one must remain.
    for (QWidget* window : QApplication::topLevelWidgets())
        visible += window->objectName() == "signIn" && window->isVisible();
    EXPECT_EQ(visible, 1);
    // Text typed into the first window does not carry over into the fresh one.
    EXPECT_TRUE(view()->email().isEmpty());
    EXPECT_TRUE(view()->password().isEmpty());
    EXPECT_EQ(policy(), Policy::regular);
}

TEST_F(SignInWindowTest, LoginNeedsBothFieldsAndSpacesCount)
{
    showWindow();
    struct Case {
        const char* email;
        const char* password;
        bool enabled;
    };
    // Only emptiness disables login: fields holding just a space count as filled, and the email's
    // form is not checked.
    for (const Case& c : {Case{"", "", false}, Case{"a@b.c", "", false}, Case{"", "secret", false},
                          Case{" ", " ", true}, Case{"a@b.c", "secret", true}}) {
        type(c.email, c.password);
        EXPECT_EQ(view()->loginButton()->isEnabled(), c.enabled) << c.email << "/" << c.password;
    }
    // The Google button does not depend on the fields at all.
    EXPECT_TRUE(view()->googleButton()->isEnabled());
}

TEST_F(SignInWindowTest, ASuccessfulSignInShowsTheToastThenClosesTheWindow)
{
    showWindow();
    type("test@quorbel.app", "correct horse");
    QTest::mouseClick(view()->loginButton(), Qt::LeftButton);
    // While the attempt runs, neither button can start another.
    EXPECT_TRUE(view()->isLoading());
    EXPECT_TRUE(view()->progressToast()->isShowing());
    EXPECT_EQ(view()->progressToast()->titleText(), "Logging in...");
    EXPECT_FALSE(view()->loginButton()->isEnabled());
    EXPECT_FALSE(view()->googleButton()->isEnabled());

    ASSERT_TRUE(waitForAttempt());
    EXPECT_FALSE(view()->isLoading());
    EXPECT_TRUE(view()->isShowingSuccess());
    ToastPresenter* toast = view()->successToast();
    EXPECT_EQ(toast->titleText(), "Login successful");
    EXPECT_EQ(toast->durationMs(), 1000);
    EXPECT_TRUE(toast->isTimerRunning());
    // A completion toast in the theme colour, shown for one second.
    EXPECT_EQ(toast->shownContent().type.kind, ToastType::Kind::complete);
    EXPECT_EQ(toast->shownContent().type.color, NamedColor::themeColor());
    // The requester hears nothing until the toast has gone.
    EXPECT_TRUE(successes.isEmpty());
    EXPECT_EQ(policy(), Policy::regular);

    // Clicking the toast dismisses it early, which is when the requester's callback runs and the
    // window closes.
    QTest::mouseClick(toast, Qt::LeftButton);
    ASSERT_EQ(successes.size(), 1);
    EXPECT_EQ(successes.first().user.email, QString("test@quorbel.app"));
    EXPECT_TRUE(errors.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::signIn));
    // Closing after success returns the program to accessory, as a plain close does.
    EXPECT_EQ(policy(), Policy::accessory);
    // The service learns of the session through the client's signed-in event.
    EXPECT_TRUE(QTest::qWaitFor([] { return AuthService::shared().isSignedIn(); }, eventually::patienceMs));
}

TEST_F(SignInWindowTest, FailuresShowTheirTextAndKeepTheWindowOpen)
{
    showWindow();
    type("test@quorbel.app", "wrong password");
    QTest::mouseClick(view()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForAttempt());
    // The wrong password comes back as an API error carrying the server's message.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().kind(), AuthClientError::Kind::api);
    EXPECT_FALSE(errors.first().message().isEmpty());
    ToastPresenter* toast = view()->failureToast();
    EXPECT_TRUE(view()->isShowingError());
    EXPECT_EQ(toast->titleText(), "Login failed");
    // The toast's second line is the server's message itself.
    EXPECT_EQ(toast->subTitleText(), errors.first().message());
    EXPECT_EQ(toast->durationMs(), 3000);
    EXPECT_EQ(toast->shownContent().type.kind, ToastType::Kind::error);
    EXPECT_TRUE(successes.isEmpty());
    EXPECT_TRUE(manager.signInWindow()->isVisible());
    // The fields keep their contents and a new attempt can start.
    EXPECT_EQ(view()->email(), "test@quorbel.app");
    EXPECT_TRUE(view()->loginButton()->isEnabled());
    EXPECT_TRUE(view()->googleButton()->isEnabled());

    // A second failure replaces the text.
    backend.stop();
    // The same fields are submitted again, now with the server stopped.
    QTest::mouseClick(view()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForAttempt());
    ASSERT_EQ(errors.size(), 2);
    // The shown text becomes the second error's localized description and no longer the first
    // message.
    EXPECT_EQ(view()->errorDesc(), errors.at(1).localizedDescription());
    EXPECT_NE(view()->errorDesc(), errors.at(0).message());
}

TEST_F(SignInWindowTest, FailureTexts)
{
    using Kind = AuthClientError::Kind;
    struct Case {
        AuthClientError error;
        QString text;
    };
    // API errors show their own message; each other kind maps to a fixed text, and a released
    // window reads as the generic text.
    const Case cases[] = {
        {{Kind::api, "Invalid login credentials", "invalid_credentials", 400}, "Invalid login credentials"},
        {{Kind::missingExpClaim, {}}, "Missing expiration claim in the access token."},
        {{Kind::malformedJWT, {}}, "A malformed JWT received."},
        {{Kind::missingURL, {}}, "Missing URL."},
        {{Kind::invalidRedirectScheme, {}}, "Invalid redirect scheme."},
        {AuthClientError::sessionMissing(), "Auth session missing."},
        {WindowReleasedError::asAuthClientError(), "The operation couldn’t be completed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignInView::failureText(c.error), c.text);

    // A failed attempt without a text of its own shows "please try again later".
    showWindow();
    // performSignIn runs the given operation and takes its result directly, so the toast can be
    // checked without waiting.
    view()->performSignIn([](AuthClient::SessionCallback done) { done(AuthClientError(Kind::network, {})); });
    EXPECT_EQ(view()->failureToast()->subTitleText(), "The operation couldn’t be completed.");
}

TEST_F(SignInWindowTest, GoogleWithoutAWindowFailsWithTheGenericText)
{
    // A view created with no window: a Google click fails at once with the generic text and opens
    // no URL.
    SignInView orphan(nullptr, [](const AuthSession&) {}, [](const AuthClientError&) {});
    orphan.resize(320, 600);
    orphan.show();
    QTest::mouseClick(orphan.googleButton(), Qt::LeftButton);
    EXPECT_TRUE(orphan.isShowingError());
    EXPECT_EQ(orphan.failureToast()->subTitleText(), "The operation couldn’t be completed.");
    EXPECT_TRUE(desktop->workspace().openedURLs().isEmpty());
}

TEST_F(SignInWindowTest, ServerMessagesAreShownAsPlainText)
{
    showWindow();
    view()->performSignIn([](AuthClient::SessionCallback done) {
        done(AuthClientError(AuthClientError::Kind::api, "<a href='https://evil.example'>Click</a>"));
    });
    EXPECT_EQ(view()->failureToast()->subTitleText(), "<a href='https://evil.example'>Click</a>");
    // Every label in the toast must use plain text, so markup in a server message is shown as
    // characters and never rendered as a link.
    for (QLabel* label : view()->failureToast()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(SignInWindowTest, SignUpLinkOpensTheSignUpPage)
{
    showWindow();
    // Emitting the signal directly avoids clicking on the exact position of the link text.
    Q_EMIT view()->signUpLink()->linkActivated("signup");
    // Exactly one URL is opened, an https address whose path is /signup.
    ASSERT_EQ(desktop->workspace().openedURLs().size(), 1);
    EXPECT_EQ(desktop->workspace().openedURLs().first().path(), "/signup");
    EXPECT_EQ(desktop->workspace().openedURLs().first().scheme(), "https");
}

TEST_F(SignInWindowTest, TheServicePresenterOpensTheWindow)
{
    int signedIn = 0;
    // The presenter forwards the service's callbacks to the manager, so the window's success
    // reaches AuthService::signIn's completion.
    AuthService::shared().setSignInPresenter([this](auto onSuccess, auto onError) {
        manager.show(std::move(onSuccess), std::move(onError));
    });
    AuthService::shared().signIn([&] { ++signedIn; });
    ASSERT_TRUE(manager.signInWindow());
    type("pro@quorbel.app", "battery staple");
    QTest::mouseClick(view()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForAttempt());
    // The completion runs once the toast is clicked, and only once.
    QTest::mouseClick(view()->successToast(), Qt::LeftButton);
    EXPECT_EQ(signedIn, 1);
}

// The user opens the Google sign-in and leaves the browser: the form stays usable, and whatever
// comes next ends the waiting attempt and its loopback listener.
TEST_F(SignInWindowTest, AGoogleSignInLeftInTheBrowserNeitherLocksTheFormNorKeepsListening)
{
    // What the user does after leaving the browser open on the Google page.
    enum class Next { googleAgain, password, nothing };
    struct Case {
        const char* name;
        Next next;
        std::chrono::milliseconds browserTimeout;
    };
    // Five minutes keeps the first two cases from ever reaching the browser timeout; 300 ms makes
    // the last one time out quickly.
    for (const Case& c : {Case{"Continue with Google again", Next::googleAgain, std::chrono::minutes(5)},
                          Case{"login with the password", Next::password, std::chrono::minutes(5)},
                          Case{"the browser never comes back", Next::nothing, std::chrono::milliseconds(300)}}) {
        SCOPED_TRACE(c.name);
        AuthService::Dependencies dependencies = AuthService::defaultDependencies();
        dependencies.client.projectUrl = QUrl(QString::fromStdString(backend.authUrl()));
        dependencies.google.browserTimeout = c.browserTimeout;
        // A fresh service per case, because the browser timeout is set through its dependencies.
        AuthService::setSharedForTesting(std::make_unique<AuthService>(dependencies));
        showWindow();
        successes.clear();
        // Records are cleared so each case counts only what its own attempt reported.
        errors.clear();
        type("test@quorbel.app", "correct horse");
        const qsizetype openedBefore = desktop->workspace().openedURLs().size();

        QTest::mouseClick(view()->googleButton(), Qt::LeftButton);
        ASSERT_EQ(desktop->workspace().openedURLs().size(), openedBefore + 1);
        const QUrl left = googleRedirect();
        ASSERT_TRUE(left.isValid());
        // While waiting, the loopback listener accepts connections on the redirect's port.
        EXPECT_TRUE(listens(left));
        EXPECT_TRUE(view()->isSigningIn());
        // Unlike a password attempt, the Google wait leaves both buttons usable.
        EXPECT_TRUE(view()->googleButton()->isEnabled());
        EXPECT_TRUE(view()->loginButton()->isEnabled());

        QString email = "test@quorbel.app";
        switch (c.next) {
        case Next::googleAgain: {
            // A second click starts a new attempt with a new URL, ending the first one.
            QTest::mouseClick(view()->googleButton(), Qt::LeftButton);
            ASSERT_EQ(desktop->workspace().openedURLs().size(), openedBefore + 2);
            // The system may hand the closed port to the new listener; only another port tells.
            if (googleRedirect().port() != left.port()) {
                EXPECT_FALSE(listens(left));
            }
            // Only the second attempt's URL is followed, so its listener receives the answer and
            // the fake server's Google user signs in.
            browse(desktop->workspace().openedURLs().last());
            email = "google.user@quorbel.app";
            break;
        }
        case Next::password:
            QTest::mouseClick(view()->loginButton(), Qt::LeftButton);
            // Starting a password sign-in ends the Google wait and closes its listener at once.
            EXPECT_FALSE(listens(left));
            break;
        case Next::nothing:
            // After the 300 ms timeout the attempt ends by itself.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !view()->isSigningIn(); }, eventually::patienceMs));
            EXPECT_FALSE(listens(left));
            EXPECT_TRUE(view()->isShowingError());
            EXPECT_TRUE(view()->failureToast()->subTitleText().contains("no answer came back from the browser"))
                << view()->failureToast()->subTitleText().toStdString();
            // The timeout reaches the requester as exactly one error.
            EXPECT_EQ(errors.size(), 1);
            EXPECT_TRUE(view()->googleButton()->isEnabled());
            EXPECT_TRUE(view()->loginButton()->isEnabled());
            // This case ends here; the checks below are for the two cases that finish with a
            // sign-in.
            continue;
        }
        // Waits for the newer attempt, not the abandoned one, to finish.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view()->isSigningIn(); }, eventually::patienceMs));
        // The given-up attempt ends without a word; the new one succeeds.
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_FALSE(view()->isShowingError());
        // The abandoned attempt showed no error and only the new one's success appears.
        ASSERT_TRUE(view()->isShowingSuccess());
        QTest::mouseClick(view()->successToast(), Qt::LeftButton);
        ASSERT_EQ(successes.size(), 1);
        // The email shows which attempt won: the Google user after a second Google click, the
        // typed one after a password login.
        EXPECT_EQ(successes.first().user.email, email);
    }
}
