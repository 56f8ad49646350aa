#include "AuthTestSupport.h"

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeWorkspace.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace authtest;

// The browser is the fake desktop's workspace: the test follows the URL it was asked to open.
class GoogleSignInTest : public FakeAuthTest {
protected:
    void SetUp() override
    {
        FakeAuthTest::SetUp();
        auto owned = std::make_unique<platform::fake::FakePlatform>();
        desktop = owned.get();
        platform::install(std::move(owned));
        service = std::make_unique<AuthService>(serviceDependencies());
    }
    void TearDown() override
    {
        service.reset();
        platform::install(nullptr);
        FakeAuthTest::TearDown();
    }

    // Starts the sign-in and returns the URL the browser was sent to.
    QUrl start()
    {
        service->signInWithGoogle([this](const AuthResult<AuthSession>& r) { result = r; });
        EXPECT_TRUE(waitFor([&] { return !desktop->workspace().openedURLs().isEmpty(); }));
        return desktop->workspace().openedURLs().isEmpty() ? QUrl() : desktop->workspace().openedURLs().last();
    }

    // What the browser does: load the page, follow Google's redirect to the loopback address.
    void browse(const QUrl& url)
    {
        auto* reply = browser.get(QNetworkRequest(url));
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
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    EXPECT_FALSE(query.queryItemValue("state").isEmpty());
    EXPECT_TRUE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith(QStringLiteral("http://127.0.0.1:")));
    const QString hashedNonce = query.queryItemValue("nonce");
    EXPECT_EQ(hashedNonce.size(), 64);

    browse(url);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error().description().toStdString();
    EXPECT_EQ(result->value().user.email, QStringLiteral("google.user@quorbel.app"));
    ASSERT_TRUE(waitFor([&] { return service->isSignedIn(); }));

    // The verifier sent at the exchange is the one behind the challenge.
    const auto exchanges = backend->recordedRequests("googleToken");
    ASSERT_EQ(exchanges.size(), 1u);
    const QString verifier = QUrlQuery(qs(exchanges[0].body)).queryItemValue("code_verifier", QUrl::FullyDecoded);
    EXPECT_EQ(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
              query.queryItemValue("code_challenge").toLatin1());
    // The raw nonce goes with the ID-token grant; Google only ever saw its hash.
    const auto idGrants = grants("id_token");
    ASSERT_EQ(idGrants.size(), 1u);
    const QString rawNonce = QJsonDocument::fromJson(QByteArray::fromStdString(idGrants[0].body)).object().value("nonce").toString();
    EXPECT_FALSE(rawNonce.isEmpty());
    EXPECT_NE(rawNonce, hashedNonce);
    EXPECT_EQ(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex(), hashedNonce.toLatin1());
}

TEST_F(GoogleSignInTest, RedirectWithAnotherStateIsRefused)
{
    QUrl url = start();
    QUrlQuery query(url);
    query.removeQueryItem("state");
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
    fakebackend::EndpointOverride o;
    o.kind = fakebackend::EndpointOverride::Kind::Raw;
    o.body = R"({"access_token":"ya29.only-access","expires_in":3600,"token_type":"Bearer"})";
    backend->setEndpointOverride("googleToken", o);

    browse(start());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind(), AuthClientError::Kind::authError);
    EXPECT_EQ(result->error().localizedDescription(), QStringLiteral("No idToken"));
    EXPECT_TRUE(grants("id_token").empty());
}

TEST_F(GoogleSignInTest, RefusedExchangeEndsTheSignInWithGooglesMessage)
{
    backend->setEndpointError("googleToken", "invalid_grant", "Malformed auth code.", 400);
    browse(start());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().localizedDescription(), QStringLiteral("Malformed auth code."));
    EXPECT_FALSE(service->session().has_value());
}
