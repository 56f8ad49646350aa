/*
 * Tests Google sign-in through AuthService from start to finish, with the fake platform's
 * workspace playing the browser. Each test starts a sign-in, takes the URL the service asked the
 * workspace to open and fetches it with the fixture's own network manager, so the fake backend's
 * authorize endpoint redirects to the loopback listener. The tests then read the backend's
 * recorded "googleToken" exchanges and the ID-token grants to check what the service sent, and the
 * AuthResult caught in `result` to check how the attempt ended. The fixture's `backend` pointer is
 * what the service dependencies are built from, so a test that swaps it must swap it back.
 */
#include "AuthTestSupport.h"

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeWorkspace.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "support/LogCapture.h"

using namespace authtest;

// The browser is the fake desktop's workspace: the test follows the URL it was asked to open.
class GoogleSignInTest : public FakeAuthTest {
protected:
    void SetUp() override
    {
        FakeAuthTest::SetUp();
        // The fake platform is installed before the service is built, so the service opens URLs in
        // this platform's workspace.
        auto owned = std::make_unique<platform::fake::FakePlatform>();
        desktop = owned.get();
        platform::install(std::move(owned));
        service = std::make_unique<AuthService>(serviceDependencies());
    }
    void TearDown() override
    {
        // The service goes first, while the platform it was built with is still installed.
        service.reset();
        platform::install(nullptr);
        FakeAuthTest::TearDown();
    }

    // Starts the sign-in and returns the URL the browser was sent to.
    QUrl start()
    {
        // The outcome is stored, not asserted here, so each test decides when to wait for it and
        // what to expect.
        service->signInWithGoogle([this](const AuthResult<AuthSession>& r) { result = r; });
        EXPECT_TRUE(waitFor([&] { return !desktop->workspace().openedURLs().isEmpty(); }));
        // An empty QUrl when nothing was opened, so a failed wait does not read past the end of an
        // empty list.
        return desktop->workspace().openedURLs().isEmpty() ? QUrl() : desktop->workspace().openedURLs().last();
    }

    // What the browser does: load the page, follow Google's redirect to the loopback address.
    void browse(const QUrl& url)
    {
        auto* reply = browser.get(QNetworkRequest(url));
        // The reply's content is never read; fetching is enough to drive the redirect, and the
        // reply deletes itself once finished.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    platform::fake::FakePlatform* desktop = nullptr;
    std::unique_ptr<AuthService> service;
    QNetworkAccessManager browser;
    std::optional<AuthResult<AuthSession>> result;
};

TEST_F(GoogleSignInTest, SignsInThroughTheLoopbackRedirectWithPkceStateAndNonce)
{
    const QUrl url = start();
    const QUrlQuery query(url);
    EXPECT_EQ(url.path(), QStringLiteral("/google/authorize"));
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    // SHA-256 gives 32 bytes, and base64url without padding turns them into ceil(32 * 4 / 3) = 43
    // characters.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    EXPECT_FALSE(query.queryItemValue("state").isEmpty());
    EXPECT_TRUE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith(QStringLiteral("http://127.0.0.1:")));
    const QString hashedNonce = query.queryItemValue("nonce");
    // The nonce Google sees is the hex SHA-256 of the raw nonce: 32 bytes, two hex digits each, 64
    // characters.
    EXPECT_EQ(hashedNonce.size(), 64);

    browse(url);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error().description().toStdString();
    EXPECT_EQ(result->value().user.email, QStringLiteral("google.user@quorbel.app"));
    ASSERT_TRUE(waitFor([&] { return service->isSignedIn(); }));

    // The verifier sent at the exchange is the one behind the challenge.
    const auto exchanges = backend->recordedRequests("googleToken");
    ASSERT_EQ(exchanges.size(), 1u);
    // The exchange body is a URL-encoded form; its code_verifier must hash back to the challenge
    // sent before the browser was opened.
    const QString verifier = QUrlQuery(qs(exchanges[0].body)).queryItemValue("code_verifier", QUrl::FullyDecoded);
    EXPECT_EQ(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
              query.queryItemValue("code_challenge").toLatin1());
    // The raw nonce goes with the ID-token grant; Google only ever saw its hash.
    const auto idGrants = grants("id_token");
    ASSERT_EQ(idGrants.size(), 1u);
    // The ID-token grant's body is JSON, and its "nonce" field carries the raw value.
    const QString rawNonce = QJsonDocument::fromJson(QByteArray::fromStdString(idGrants[0].body)).object().value("nonce").toString();
    EXPECT_FALSE(rawNonce.isEmpty());
    EXPECT_NE(rawNonce, hashedNonce);
    // Hashing the raw nonce and printing it as lowercase hex must give exactly the value sent in
    // the authorization URL.
    EXPECT_EQ(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex(), hashedNonce.toLatin1());
}

TEST_F(GoogleSignInTest, RedirectWithAnotherStateIsRefused)
{
    QUrl url = start();
    QUrlQuery query(url);
    query.removeQueryItem("state");
    // Only the state is swapped, so the loopback redirect no longer carries the attempt's state
    // while the code stays valid.
    query.addQueryItem("state", "forged-state");
    url.setQuery(query);
    browse(url);

    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind(), AuthClientError::Kind::google);
    EXPECT_TRUE(result->error().message().contains(QStringLiteral("state mismatch")));
    // The code of a foreign answer is never exchanged, and nobody is signed in.
    EXPECT_TRUE(backend->recordedRequests("googleToken").empty());
    EXPECT_TRUE(grants("id_token").empty());
    EXPECT_FALSE(service->session().has_value());
}

TEST_F(GoogleSignInTest, GoogleAnswerWithoutIdTokenFailsWithNoIdToken)
{
    // A raw override answers the exchange with this body as is: an access token and no id_token.
    fakebackend::EndpointOverride o;
    o.kind = fakebackend::EndpointOverride::Kind::Raw;
    o.body = R"({"access_token":"ya29.only-access","expires_in":3600,"token_type":"Bearer"})";
    backend->setEndpointOverride("googleToken", o);

    browse(start());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    // A missing ID token is reported as an auth error, not a Google error, and no grant is
    // attempted.
    EXPECT_EQ(result->error().kind(), AuthClientError::Kind::authError);
    EXPECT_EQ(result->error().localizedDescription(), QStringLiteral("No idToken"));
    EXPECT_TRUE(grants("id_token").empty());
}

TEST_F(GoogleSignInTest, RefusedExchangeEndsTheSignInWithGooglesMessage)
{
    // The exchange is refused with HTTP 400, and Google's error description becomes the failure's
    // description.
    backend->setEndpointError("googleToken", "invalid_grant", "Malformed auth code.", 400);
    browse(start());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().localizedDescription(), QStringLiteral("Malformed auth code."));
    EXPECT_FALSE(service->session().has_value());
}

// A desktop client's secret goes with the code exchange when the build has one, and only then;
// a stand-in configured with a secret refuses an exchange without it. It never reaches the log.
TEST_F(GoogleSignInTest, TheClientSecretGoesWithTheExchangeWhenTheBuildHasOne)
{
    const QString secret = QStringLiteral("GOCSPX-build-secret-7f3a");
    struct Case {
        const char* name;
        QString appSecret;
        // An empty string means the backend does not ask for any client secret.
        std::string googleSecret; // what the stand-in insists on; empty: nothing
        std::optional<QString> refusal;
    };
    for (const Case& c : {Case{"no secret anywhere", {}, {}, std::nullopt},
                          Case{"the build's secret, Google asks none", secret, {}, std::nullopt},
                          Case{"the build's secret, Google's own", secret, secret.toStdString(), std::nullopt},
                          Case{"no secret, Google wants one", {}, secret.toStdString(), "client_secret is missing."},
                          Case{"another secret", "GOCSPX-other", secret.toStdString(), "Unauthorized"}}) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        ASSERT_TRUE(capture.isValid());
        fakebackend::Options options;
        options.googleClientSecret = c.googleSecret;
        // Each case gets its own backend, built with that case's secret requirement, in place of
        // the fixture's.
        fakebackend::FakeBackend google(options);
        std::string error;
        ASSERT_TRUE(google.start(&error)) << error;
        fakebackend::FakeBackend* fixtureBackend = backend;
        // The service dependencies come from `backend`, so it is pointed at this case's backend
        // before the service is built.
        backend = &google;
        AuthService::Dependencies dependencies = serviceDependencies();
        dependencies.google.clientSecret = c.appSecret;
        service = std::make_unique<AuthService>(dependencies);
        result.reset();

        browse(start());
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        const auto exchanges = google.recordedRequests("googleToken");
        ASSERT_EQ(exchanges.size(), 1u);
        const QUrlQuery form(qs(exchanges[0].body));
        // The form holds client_secret only when the build has one; with none, the value read
        // below is empty and equal to the empty app secret.
        EXPECT_EQ(form.hasQueryItem("client_secret"), !c.appSecret.isEmpty());
        EXPECT_EQ(form.queryItemValue("client_secret", QUrl::FullyDecoded), c.appSecret);
        ASSERT_TRUE(result.has_value());
        if (c.refusal) {
            ASSERT_FALSE(result->ok());
            EXPECT_EQ(result->error().localizedDescription(), *c.refusal);
        } else {
            EXPECT_TRUE(result->ok()) << result->error().description().toStdString();
        }
        // Every line logged during the case is scanned for the secret's prefix, including cases
        // where the exchange was refused.
        for (const QString& line : capture.lines())
            EXPECT_FALSE(line.contains(QStringLiteral("GOCSPX"))) << line.toStdString();

        // The service built against the local backend is dropped and the fixture's backend is put
        // back before the local one stops and goes out of scope.
        service.reset();
        backend = fixtureBackend;
        google.stop();
    }
}

// Nobody comes back from the browser: the sign-in ends on its own, says why, and stops listening.
TEST_F(GoogleSignInTest, ASignInLeftInTheBrowserEndsOnItsOwn)
{
    AuthService::Dependencies dependencies = serviceDependencies();
    // A one-second timeout keeps the wait short and fixes the "1 second" wording of the expected
    // message.
    dependencies.google.browserTimeout = std::chrono::seconds(1);
    service = std::make_unique<AuthService>(dependencies);
    const QUrl url = start();
    const QUrl redirect(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_TRUE(service->isGoogleSignInWaitingForBrowser());

    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind(), AuthClientError::Kind::google);
    EXPECT_EQ(result->error().localizedDescription(),
              QStringLiteral("The Google sign-in was stopped: no answer came back from the browser within 1 second. "
                             "Please try again."));
    EXPECT_FALSE(service->isGoogleSignInWaitingForBrowser());
    QTcpSocket socket;
    // The listener's port comes from the redirect_uri of the authorization URL; once the timeout
    // ends the sign-in, connecting to it must fail.
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(redirect.port()));
    EXPECT_FALSE(socket.waitForConnected(5000)) << "the loopback listener still answers";

    // The browser coming back late finds nobody, and no code is exchanged.
    QNetworkReply* late = browser.get(QNetworkRequest(url));
    ASSERT_TRUE(waitFor([&] { return late->isFinished(); }));
    EXPECT_NE(late->error(), QNetworkReply::NoError);
    late->deleteLater();
    EXPECT_TRUE(backend->recordedRequests("googleToken").empty());
}

// The page a real browser is left on once Google sent it back to the program: headless Chromium
// follows the sign-in address (Google's stand-in redirects it to the loopback address), and the
// page it shows says whether the sign-in went on or failed and is to be started again.
TEST_F(GoogleSignInTest, ARealBrowserIsToldWhetherTheSignInWentOn)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    // The test is skipped, not failed, when no chromium executable is on the PATH.
    if (chromium.isEmpty())
        GTEST_SKIP() << "needs chromium (scripts/install-test-apps installs it)";
    const QString testsName = QGuiApplication::applicationDisplayName();
    // The page names the program by its display name, so the test sets it and the scope guard
    // restores the earlier name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorbel"));
    const auto restoreName = qScopeGuard([&testsName] { QGuiApplication::setApplicationDisplayName(testsName); });

    struct Case {
        const char* name;
        bool forgedState;
        QString page;
        bool signsIn;
    };
    for (const Case& c : {Case{"another sign-in's state", true,
                               "The sign-in failed. Close this page and start the sign-in again in Quorbel.", false},
                          Case{"this sign-in's state", false, "Quorbel received the sign-in. You can close this page.",
                               true}}) {
        SCOPED_TRACE(c.name);
        // The same service serves both cases; only the caught outcome is cleared between them.
        result.reset();
        QUrl url = start();
        if (c.forgedState) {
            QUrlQuery query(url);
            query.removeQueryItem("state");
            query.addQueryItem("state", "forged-state");
            url.setQuery(query);
        }
        // A fresh temporary profile per case, so the cases share no browser state.
        QTemporaryDir profile;
        ASSERT_TRUE(profile.isValid());
        QProcess headless;
        headless.setProgram(chromium);
        // --dump-dom makes Chromium print the loaded page's DOM to standard output and exit, which
        // is what the wait for NotRunning relies on.
        headless.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--password-store=basic", "--user-data-dir=" + profile.path(), "--dump-dom",
                              url.toString(QUrl::FullyEncoded)});
        headless.setProcessChannelMode(QProcess::SeparateChannels);
        headless.start();
        ASSERT_TRUE(waitFor([&] { return headless.state() == QProcess::NotRunning; })) << "the browser never ended";
        const QString dom = QString::fromUtf8(headless.readAllStandardOutput());
        // On failure the message shows the DOM and the last 2000 bytes of Chromium's error output.
        EXPECT_TRUE(dom.contains(c.page)) << dom.toStdString() << headless.readAllStandardError().right(2000).toStdString();

        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result->ok(), c.signsIn) << (result->ok() ? std::string() : result->error().description().toStdString());
        if (!c.signsIn) {
            // With the forged state the attempt fails on the state check and the code is never
            // sent to the token endpoint.
            EXPECT_TRUE(result->error().message().contains(QStringLiteral("state mismatch")));
            EXPECT_TRUE(backend->recordedRequests("googleToken").empty()) << "a refused code was exchanged";
        }
    }
}
