/*
 * Renders sign-in and account widgets into PNG files in the directory named by
 * QUORBEL_SCREENSHOT_DIR, each after putting the widget into a particular state through the shared
 * AuthService and the fake backend that SignInFixture starts. The directory is checked before the
 * base setup runs, so without it each test is skipped before any service or window exists. Each
 * test builds and drives its widget (clicks, a live sign-in, a forged redirect) and ends with
 * save, which shows, waits for exposure, grabs and writes the image.
 */
#include "support/Eventually.h"
#include "auth/SignInTestSupport.h"
#include "auth/SignInView.h"
#include "auth/SignInWindow.h"
#include "settings/AccountModel.h"
#include "settings/AccountSettingsView.h"
#include "ui/TextFields.h"
#include "ui/Toaster.h"

#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrlQuery>

// Kept as artefacts of the build: run under Xvfb by the signin_screenshots test, which sets
// QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
class Screenshots : public SignInFixture {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        SignInFixture::SetUp();
        // mkpath also creates missing parent directories, and it only runs once the skip check has
        // passed.
        QDir().mkpath(directory);
    }
    void save(QWidget* widget, const QString& name)
    {
        widget->show();
        // A grab taken before the window system exposes the widget may come out blank; the fatal
        // assertion returns from save before anything is written.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, eventually::patienceMs));
        // Lets pending layout and paint events run so the grab shows the settled state rather than
        // a half-laid-out one.
        QCoreApplication::processEvents();
        const QString path = QDir(directory).filePath(name);
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
        // Over 1000 bytes keeps an empty or near-empty image from passing as a successful save.
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
    QString directory;
};

TEST_F(Screenshots, SignInWindow)
{
    SignInWindowManager manager;
    manager.show([](const AuthSession&) {}, [](const AuthClientError&) {});
    ASSERT_TRUE(manager.signInWindow());
    // The image is taken only at the 500 by 700 size the window is expected to open with.
    EXPECT_EQ(manager.signInWindow()->size(), QSize(500, 700));
    save(manager.signInWindow(), "signin-window.png");
}

TEST_F(Screenshots, AccountPage)
{
    // A presenter that does nothing, so a sign-in request from the account page cannot open a
    // sign-in window into the capture.
    AuthService::shared().setSignInPresenter([](auto, auto) {});
    AccountModel model;
    UserPlan plan;
    // A free plan with quotas of 10 and 5 queries and usage of 3 and 1, so the page has figures to
    // draw for both models.
    plan.isFreePlan = true;
    plan.product.quota.basicModel.queries = 10;
    plan.product.quota.advancedModel.queries = 5;
    plan.basicModelUsage.queries = 3;
    plan.advancedModelUsage.queries = 1;
    model.setUserPlan(plan);
    AccountSettingsView::Environment environment;
    // The environment hands the page a fixed signed-in session rather than the shared service's,
    // and the URL and dismiss handlers are no-ops so nothing leaves the test.
    environment.session = [] {
        AuthSession session;
        session.user.email = QString("test@quorbel.app");
        session.user.userMetadata = {{"name", "Test User"}};
        return std::optional<AuthSession>(session);
    };
    environment.openURL = [](const QUrl&) {};
    environment.dismiss = [] {};
    AccountSettingsView page(model, environment);
    page.resize(600, 420);
    save(&page, "account-page.png");
}

// The form after "Continue with Google" with the browser left open: both buttons still take a click.
TEST_F(Screenshots, SignInWindowWhileGoogleWaitsForTheBrowser)
{
    SignInWindowManager manager;
    manager.show([](const AuthSession&) {}, [](const AuthClientError&) {});
    ASSERT_TRUE(manager.signInWindow());
    SignInView* view = manager.signInWindow()->signInView();
    view->emailField()->setText("test@quorbel.app");
    view->passwordField()->setText("correct horse");
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    // The capture is only worth keeping if the service really is waiting for the browser at this
    // point.
    ASSERT_TRUE(AuthService::shared().isGoogleSignInWaitingForBrowser());
    EXPECT_TRUE(view->googleButton()->isEnabled());
    EXPECT_TRUE(view->loginButton()->isEnabled());
    save(manager.signInWindow(), "signin-window-google-waiting.png");
    // Ends the pending Google attempt so its wait does not run on past the test and its fixture.
    AuthService::shared().cancelGoogleSignIn();
}

// The account page shown signed out, then signed in as the pro user in the window it asked for.
TEST_F(Screenshots, AccountPageSignedInWhileShown)
{
    AuthService::shared().setSignInPresenter([](auto, auto) {});
    // The provider returns the shared service's current access token, or an empty string while
    // signed out, so it follows the sign-in below without being set again.
    QuorbelService::setAccessTokenProvider([] {
        const auto& current = AuthService::shared().session();
        return current ? current->accessToken : QString();
    });
    AccountModel model;
    AccountSettingsView page(model);
    page.resize(600, 420);
    page.show();
    // The sign-in starts while the page is already visible, so the picture shows the page updating
    // itself rather than one built after sign-in.
    AuthService::shared().client().signInWithPassword("pro@quorbel.app", "battery staple", [](const auto&) {});
    // The pro tag becoming visible is the sign that the page has taken in the pro user's plan.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.proTag()->isVisible(); }, eventually::patienceMs));
    save(&page, "account-page-signed-in-while-shown.png");
}

// The form after a redirect with another sign-in's state: the failure toast with its whole message.
TEST_F(Screenshots, SignInWindowAfterARefusedGoogleRedirect)
{
    SignInWindowManager manager;
    manager.show([](const AuthSession&) {}, [](const AuthClientError&) {});
    ASSERT_TRUE(manager.signInWindow());
    SignInView* view = manager.signInWindow()->signInView();
    manager.signInWindow()->show();
    QTest::mouseClick(view->googleButton(), Qt::LeftButton);
    ASSERT_FALSE(desktop->workspace().openedURLs().isEmpty());
    // The opened Google URL carries the loopback redirect_uri as a query item; decoding it fully
    // gives an address that can be requested directly.
    QUrl redirect(QUrlQuery(desktop->workspace().openedURLs().last()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    // A code paired with a state the listener did not issue, which the listener is expected to
    // refuse.
    redirect.setQuery(QStringLiteral("code=4%2Fcode&state=forged"));
    QNetworkAccessManager browser;
    // No proxy, so the request reaches the loopback listener directly.
    browser.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* page = browser.get(QNetworkRequest(redirect));
    // Both conditions are awaited because the reply and the toast arrive independently through the
    // event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isFinished() && view->failureToast()->isShowing(); },
                                eventually::patienceMs));
    // deleteLater rather than delete, since the reply may still have events in the queue.
    page->deleteLater();
    EXPECT_TRUE(view->failureToast()->subTitleText().contains("state mismatch"));
    save(manager.signInWindow(), "signin-window-refused-google-redirect.png");
}
