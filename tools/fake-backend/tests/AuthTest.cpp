/*
 * Checks the fake auth service's password and refresh-token grants, its error bodies and its
 * logout scopes, and tests every issued access token against the backend. The AuthTest fixture
 * adds two helpers. passwordSignIn posts the password grant and expects 200. backendStatus asks
 * the user-plan route and reports the status it gets, so a test can see whether the backend still
 * accepts a token. Tests that compare times pin the server clock with setNow before signing in.
 * They change the lifetime or advance the clock only between requests, so expiry values can be
 * predicted exactly.
 */
#include "Support.h"

namespace fakebackend::test {
namespace {

class AuthTest : public FakeBackendTest {
protected:
    // With no arguments it signs in the fixture's free user. A failed sign-in is only recorded
    // with EXPECT, so object() still parses the error body and the caller's own checks on the
    // missing fields fail afterwards.
    QJsonObject passwordSignIn(const char *email = "test@quorbel.app",
                               const char *password = "correct horse")
    {
        int status = 0;
        // The empty third argument means no access token is sent; a sign-in request carries only
        // the credentials in its JSON body.
        const std::string body = authPost("/auth/v1/token?grant_type=password",
                                          {{"email", email}, {"password", password}}, {}, &status);
        EXPECT_EQ(status, 200) << body;
        return object(body);
    }

    // The user-plan route works as a probe here: 200 means the token is accepted and 401 means it
    // is not. -1 marks a request that got no response, so it can never match a real status.
    int backendStatus(const QString &accessToken)
    {
        auto res = backendClient()->Get("/api/v1/user-plan", appHeaders(accessToken.toStdString()));
        return res ? res->status : -1;
    }
};

TEST_F(AuthTest, PasswordGrantGivesASessionTheBackendAccepts)
{
    // The pinned clock makes expires_at exact: 1'750'000'000 plus the default 3600-second lifetime
    // gives 1'750'003'600.
    server.setNow(1'750'000'000);
    // A mixed-case email must still find the user, and the session must report the stored
    // lower-case form.
    const QJsonObject session = passwordSignIn("Test@Quorbel.app");
    EXPECT_EQ(session.value("token_type"), "bearer");
    EXPECT_EQ(session.value("expires_in").toInt(), 3600);
    // JSON numbers come back as doubles, so the value is cast to a 64-bit integer for an exact
    // comparison.
    EXPECT_EQ(static_cast<std::int64_t>(session.value("expires_at").toDouble()), 1'750'003'600);
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    const QJsonObject user = session.value("user").toObject();
    EXPECT_EQ(user.value("email"), "test@quorbel.app");
    EXPECT_EQ(user.value("id"), "5d0f7a52-3c1e-4b8e-9f2a-7c41d2b6e901");
    EXPECT_EQ(user.value("user_metadata").toObject().value("full_name"), "Tess Tester");
    EXPECT_EQ(backendStatus(session.value("access_token").toString()), 200);

    // The app asks for the user with the same token.
    auto res = authClient()->Get("/auth/v1/user",
                                 {{"apikey", "quorbel-test-anon-key"},
                                  {"Authorization", "Bearer " + session.value("access_token").toString().toStdString()}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(object(res->body).value("email"), "test@quorbel.app");
}

TEST_F(AuthTest, RejectedSignInsUseTheServiceErrorShape)
{
    // Each case pairs one request with the HTTP status and error_code it must get; the body's
    // numeric code field must repeat that HTTP status.
    struct Case {
        const char *name;
        std::string path;
        QJsonObject body;
        std::string apikey;
        int status;
        const char *errorCode;
    };
    const std::string password = "/auth/v1/token?grant_type=password";
    // The wrong password differs from the right one only in the case of one letter, so passwords
    // compare case-sensitively, unlike emails. An unknown user gets the same invalid_credentials
    // code as a wrong password.
    for (const Case &c :
         {Case{"wrong password", password, {{"email", "test@quorbel.app"}, {"password", "Correct horse"}},
               "quorbel-test-anon-key", 400, "invalid_credentials"},
          Case{"unknown user", password, {{"email", "nobody@quorbel.app"}, {"password", "correct horse"}},
               "quorbel-test-anon-key", 400, "invalid_credentials"},
          Case{"no api key", password, {{"email", "test@quorbel.app"}, {"password", "correct horse"}},
               "", 401, "invalid_api_key"},
          Case{"wrong api key", password, {{"email", "test@quorbel.app"}, {"password", "correct horse"}},
               "someone-elses-key", 401, "invalid_api_key"},
          Case{"unknown grant", "/auth/v1/token?grant_type=magic", {}, "quorbel-test-anon-key", 400,
               "unsupported_grant_type"}}) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers;
        // An empty key leaves the header out entirely. That is the difference between the
        // no-api-key case and the wrong-key case.
        if (!c.apikey.empty())
            headers.emplace("apikey", c.apikey);
        auto res = authClient()->Post(c.path.c_str(), headers, json(c.body), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const QJsonObject error = object(res->body);
        EXPECT_EQ(error.value("code").toInt(), c.status);
        EXPECT_EQ(error.value("error_code").toString().toStdString(), c.errorCode);
        EXPECT_FALSE(error.value("msg").toString().isEmpty());
        // A rejected sign-in must never carry a token alongside the error.
        EXPECT_FALSE(error.contains("access_token"));
    }
}

TEST_F(AuthTest, RefreshTokensRotateAndWorkOnlyOnce)
{
    const QJsonObject first = passwordSignIn();
    const QString r1 = first.value("refresh_token").toString();
    int status = 0;
    // Trading r1 gives a new access token and a new refresh token for the same user.
    const QJsonObject second =
        object(authPost("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", r1}}, {}, &status));
    ASSERT_EQ(status, 200);
    const QString r2 = second.value("refresh_token").toString();
    EXPECT_NE(r2, r1);
    EXPECT_NE(second.value("access_token"), first.value("access_token"));
    EXPECT_EQ(second.value("user").toObject().value("email"), "test@quorbel.app");
    EXPECT_EQ(backendStatus(second.value("access_token").toString()), 200);

    // Presenting r1 a second time gets its own error code, separate from the error for a token
    // that was never issued.
    const QJsonObject reused =
        object(authPost("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", r1}}, {}, &status));
    EXPECT_EQ(status, 400);
    EXPECT_EQ(reused.value("error_code"), "refresh_token_already_used");

    // The failed reuse of r1 does not revoke r2, which still works once.
    authPost("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", r2}}, {}, &status);
    EXPECT_EQ(status, 200);
    authPost("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "never-issued"}}, {}, &status);
    EXPECT_EQ(status, 400);
}

TEST_F(AuthTest, AccessTokensExpireAfterTheLifetimeAndRefreshStillWorks)
{
    server.setNow(1'750'000'000);
    // With a 301-second lifetime, the token still works at 300 seconds and is refused at exactly
    // 301, so a token is valid only while the elapsed time is below the lifetime.
    server.setTokenLifetime(std::chrono::seconds(301));
    const QJsonObject session = passwordSignIn();
    EXPECT_EQ(session.value("expires_in").toInt(), 301);
    const QString access = session.value("access_token").toString();
    server.advanceClock(std::chrono::seconds(300));
    EXPECT_EQ(backendStatus(access), 200);
    server.advanceClock(std::chrono::seconds(1));
    EXPECT_EQ(backendStatus(access), 401);

    int status = 0;
    // An expired access token does not stop its refresh token. The new expires_at is the current
    // clock plus 301: 1'750'000'301 + 301 = 1'750'000'602.
    const QJsonObject renewed = object(authPost("/auth/v1/token?grant_type=refresh_token",
                                                {{"refresh_token", session.value("refresh_token")}}, {}, &status));
    ASSERT_EQ(status, 200);
    EXPECT_EQ(static_cast<std::int64_t>(renewed.value("expires_at").toDouble()), server.now() + 301);
    EXPECT_EQ(backendStatus(renewed.value("access_token").toString()), 200);
}

TEST_F(AuthTest, LogoutEndsTheSessionsOfItsScope)
{
    const QJsonObject a = passwordSignIn();
    const QJsonObject b = passwordSignIn();
    const QJsonObject other = passwordSignIn("pro@quorbel.app", "battery staple");
    int status = 0;

    // scope=local ends only session a. Session b of the same user keeps working, and a's refresh
    // token dies with a's session.
    authPost("/auth/v1/logout?scope=local", {}, a.value("access_token").toString().toStdString(), &status);
    EXPECT_EQ(status, 204);
    EXPECT_EQ(backendStatus(a.value("access_token").toString()), 401);
    EXPECT_EQ(backendStatus(b.value("access_token").toString()), 200);
    authPost("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", a.value("refresh_token")}}, {}, &status);
    EXPECT_EQ(status, 400);

    const QJsonObject c = passwordSignIn();
    // With no scope the logout is global: it ends every session of that user, including b, but
    // leaves the other user's session alone.
    authPost("/auth/v1/logout", {}, c.value("access_token").toString().toStdString(), &status);
    EXPECT_EQ(status, 204);
    EXPECT_EQ(backendStatus(b.value("access_token").toString()), 401) << "global is the default scope";
    EXPECT_EQ(backendStatus(other.value("access_token").toString()), 200) << "other users stay";

    // Logging out with a token the server never issued gets 401, not 204.
    authPost("/auth/v1/logout", {}, "not-a-token", &status);
    EXPECT_EQ(status, 401);
}

}  // namespace
}  // namespace fakebackend::test
