/*
 * Tests AuthSession::decode on a well-formed token answer and on a round trip through toJson. It
 * then spoils the answer one way at a time and checks the error kind each fault produces. Last, it
 * checks the user-facing text of each AuthClientError kind.
 */
#include "AuthTestSupport.h"

#include "auth/AuthSession.h"

using namespace authtest;

TEST(AuthSessionTest, DecodesATokenAnswerAndRoundTrips)
{
    const QJsonObject answer = sessionJson(1'700'000'000);
    // The second argument is the current time, used only when the answer lacks expires_at.
    const auto decoded = AuthSession::decode(answer, 0);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description().toStdString();
    const AuthSession& session = decoded.value();
    EXPECT_EQ(session.expiresAt, 1'700'000'000);
    EXPECT_EQ(session.refreshToken, QStringLiteral("refresh-1"));
    EXPECT_EQ(session.user.email, QStringLiteral("test@quorbel.app"));
    EXPECT_EQ(session.user.userMetadata.value("name").toString(), QStringLiteral("Tess"));

    // Encoding and decoding again yields an equal session, so toJson keeps every decoded field.
    const auto again = AuthSession::decode(session.toJson(), 0);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), session);

    // Without "expires_at" the expiry is counted from now.
    QJsonObject noExpiresAt = answer;
    noExpiresAt.remove("expires_at");
    // With now = 1000 and expires_in 3600, the expiry is 1000 + 3600 = 4600.
    EXPECT_EQ(AuthSession::decode(noExpiresAt, 1000).value().expiresAt, 1000 + 3600);
}

TEST(AuthSessionTest, RejectsIncompleteOrMalformedAnswers)
{
    const QJsonObject good = sessionJson(1'700'000'000);
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> spoil;
        AuthClientError::Kind kind;
    };
    // Builds a spoiler that removes one key from the answer.
    const auto without = [](const char* key) { return [key](QJsonObject& o) { o.remove(QLatin1String(key)); }; };
    // Missing or empty fields and a mistyped expires_at are decoding errors. A token that is not a
    // well-formed JWT gives malformedJWT, and a well-formed one lacking exp gives missingExpClaim.
    const std::vector<Case> cases = {
        {"no access token", without("access_token"), AuthClientError::Kind::decoding},
        {"no refresh token", without("refresh_token"), AuthClientError::Kind::decoding},
        {"no expires_in", without("expires_in"), AuthClientError::Kind::decoding},
        {"no user", without("user"), AuthClientError::Kind::decoding},
        {"user without id", [](QJsonObject& o) { o["user"] = QJsonObject{{"email", "a@b"}}; }, AuthClientError::Kind::decoding},
        {"empty refresh token", [](QJsonObject& o) { o["refresh_token"] = ""; }, AuthClientError::Kind::decoding},
        {"expires_at as text", [](QJsonObject& o) { o["expires_at"] = "soon"; }, AuthClientError::Kind::decoding},
        {"access token not a JWT", [](QJsonObject& o) { o["access_token"] = "opaque-token"; }, AuthClientError::Kind::malformedJWT},
        {"JWT payload not JSON", [](QJsonObject& o) { o["access_token"] = "eyJhbGciOiJIUzI1NiJ9.bm90LWpzb24.c2ln"; },
         AuthClientError::Kind::malformedJWT},
        {"JWT without exp", [](QJsonObject& o) { o["access_token"] = makeJwt({{"sub", "u"}}); },
         AuthClientError::Kind::missingExpClaim},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so only one fault is present at a time.
        QJsonObject spoilt = good;
        c.spoil(spoilt);
        const auto decoded = AuthSession::decode(spoilt, 0);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().kind(), c.kind) << c.name;
        // Whatever went wrong, the texts name keys, never values.
        EXPECT_FALSE(decoded.error().description().contains(QStringLiteral("refresh-1"))) << c.name;
    }
    // Text that is not JSON at all also fails as a decoding error, through the byte-array form of
    // decode.
    EXPECT_EQ(AuthSession::decode(QByteArray("{not json"), 0).error().kind(), AuthClientError::Kind::decoding);
}

TEST(AuthSessionTest, ErrorTextsForTheSignInView)
{
    using Kind = AuthClientError::Kind;
    // An API error shows the service's own message; the other kinds checked below have fixed
    // texts.
    EXPECT_EQ(AuthClientError(Kind::api, "Invalid login credentials", "invalid_credentials", 400).localizedDescription(),
              QStringLiteral("Invalid login credentials"));
    EXPECT_EQ(AuthClientError(Kind::missingExpClaim, {}).localizedDescription(),
              QStringLiteral("Missing expiration claim in the access token."));
    EXPECT_EQ(AuthClientError(Kind::malformedJWT, {}).localizedDescription(), QStringLiteral("A malformed JWT received."));
    EXPECT_EQ(AuthClientError(Kind::missingURL, {}).localizedDescription(), QStringLiteral("Missing URL."));
    EXPECT_EQ(AuthClientError(Kind::invalidRedirectScheme, {}).localizedDescription(), QStringLiteral("Invalid redirect scheme."));
    EXPECT_EQ(AuthClientError::sessionMissing().localizedDescription(), QStringLiteral("Auth session missing."));
    // authError shows the message it is given, unchanged.
    EXPECT_EQ(AuthClientError::authError("No idToken").localizedDescription(), QStringLiteral("No idToken"));
}
