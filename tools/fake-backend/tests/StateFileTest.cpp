/*
 * Tests a fake backend started with a state file in a temporary directory. A test signs in by
 * password or through the full Google flow, restarts on the same file, and checks which access and
 * refresh tokens still work, both on the auth service and on the backend's user-plan route. Other
 * checks are that the file has mode 0600 and holds none of the issued tokens or the passwords, and
 * that a missing or malformed file starts from the fixture accounts. Without a state file, a
 * restart forgets every session. The fixture holds one server at a time: start() stops the
 * previous one, and TearDown stops the last.
 */
#include "Crypto.h"
#include "Support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <sys/stat.h>

namespace fakebackend::test {
namespace {

// Sessions kept in a state file: a fake started again on the same file must know the sessions
// a program stored from the first one, and nothing more.
class StateFileTest : public ::testing::Test {
protected:
    // The server stays null if a test never called start().
    void TearDown() override
    {
        if (server)
            server->stop();
    }

    // The old instance is stopped before the new one is made on the same file, so at most one is
    // live.
    void start(const std::string &stateFile)
    {
        if (server)
            server->stop();
        Options options;
        // An empty path means no state file, as the last test uses it.
        options.stateFile = stateFile;
        server = std::make_unique<FakeBackend>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }

    // The file lives inside the fixture's temporary directory, which is removed along with the
    // fixture.
    std::string statePath() const { return dir.filePath("state.json").toStdString(); }

    // This fixture does not derive from FakeBackendTest, so it has its own auth helper. It returns
    // the raw Result so that callers can check the status themselves.
    httplib::Result authPost(const std::string &path, const QJsonObject &body, const std::string &token = {})
    {
        httplib::Client client("127.0.0.1", server->authPort());
        httplib::Headers headers{{"apikey", "quorbel-test-anon-key"}};
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        return client.Post(path.c_str(), headers, json(body), "application/json");
    }

    QJsonObject passwordSignIn(const char *email, const char *password)
    {
        auto res = authPost("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
        // A failure is recorded and the test goes on. With no response the empty object's token
        // fields read as empty strings.
        EXPECT_TRUE(res && res->status == 200);
        return res ? object(res->body) : QJsonObject();
    }

    // Status and body of a refresh with `refreshToken`.
    std::pair<int, QJsonObject> refresh(const QString &refreshToken)
    {
        auto res = authPost("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refreshToken}});
        // -1 marks a request that got no response.
        return res ? std::pair(res->status, object(res->body)) : std::pair(-1, QJsonObject());
    }

    // The signed-in user's e-mail as the auth service sees the token, or the refusal's status.
    std::pair<int, QString> userOf(const QString &accessToken)
    {
        httplib::Client client("127.0.0.1", server->authPort());
        auto res = client.Get("/auth/v1/user", {{"apikey", "quorbel-test-anon-key"},
                                                {"Authorization", "Bearer " + accessToken.toStdString()}});
        if (!res)
            return {-1, {}};
        // The e-mail is empty when the token is refused or the body is not JSON.
        return {res->status, object(res->body).value("email").toString()};
    }

    // The backend's own check of the token, as the first command of a run makes it.
    int planStatus(const QString &accessToken)
    {
        // HTTPS verified against the fake's CA, sending the same four headers the app sends, so
        // this is the backend's check and not the auth service's.
        httplib::SSLClient client("127.0.0.1", server->backendPort());
        client.set_ca_cert_path(FakeBackend::defaultCaPath());
        client.enable_server_certificate_verification(true);
        auto res = client.Get("/api/v1/user-plan", {{"Content-type", "application/json"},
                                                    {"Authorization", "Bearer " + accessToken.toStdString()},
                                                    {"X-App-Version", "1.0.0"},
                                                    {"X-App-Build", "1"}});
        return res ? res->status : -1;
    }

    // The whole Google sign-in, browser and program together: a new user on first use.
    QJsonObject googleSignIn()
    {
        httplib::Client client("127.0.0.1", server->authPort());
        // The same verifier, S256 challenge and hashed-nonce steps as the Google sign-in test,
        // with a fixed state.
        const std::string verifier = crypto::randomToken(48).toStdString();
        const std::string rawNonce = crypto::randomToken(16).toStdString();
        const std::string redirect = "http://127.0.0.1:49152/cb";
        const httplib::Params authorize{
            {"response_type", "code"}, {"client_id", "quorbel-test"}, {"redirect_uri", redirect},
            {"scope", "openid email"}, {"state", "s"},
            {"code_challenge", crypto::base64Url(crypto::sha256(QByteArray::fromStdString(verifier))).toStdString()},
            {"code_challenge_method", "S256"},
            {"nonce", crypto::sha256Hex(QByteArray::fromStdString(rawNonce)).toStdString()}};
        auto redirected = client.Get(("/google/authorize?" + httplib::detail::params_to_query_str(authorize)).c_str());
        EXPECT_TRUE(redirected && redirected->status == 302);
        if (!redirected)
            return {};
        // The code comes straight from the redirect. State is not checked here.
        const QUrlQuery back(QUrl(QString::fromStdString(redirected->get_header_value("Location"))));
        auto tokens = client.Post("/google/token", httplib::Params{{"grant_type", "authorization_code"},
                                                                    {"code", back.queryItemValue("code", QUrl::FullyDecoded).toStdString()},
                                                                    {"redirect_uri", redirect},
                                                                    {"client_id", "quorbel-test"},
                                                                    {"code_verifier", verifier}});
        EXPECT_TRUE(tokens && tokens->status == 200);
        if (!tokens)
            return {};
        // The ID token is passed on as the JSON value, with the raw nonce whose hash went to
        // authorize.
        auto session = authPost("/auth/v1/token?grant_type=id_token",
                                {{"provider", "google"},
                                 {"id_token", object(tokens->body).value("id_token")},
                                 {"nonce", QString::fromStdString(rawNonce)}});
        EXPECT_TRUE(session && session->status == 200);
        return session ? object(session->body) : QJsonObject();
    }

    // Created with the fixture. Tests assert isValid() before using the path.
    QTemporaryDir dir;
    std::unique_ptr<FakeBackend> server;
};

// Gives an empty string for a missing or non-string field.
QString field(const QJsonObject &session, const char *name) { return session.value(name).toString(); }

TEST_F(StateFileTest, KnownSessionsOutliveARestartAndNothingElseIsLetIn)
{
    ASSERT_TRUE(dir.isValid());
    start(statePath());
    const QJsonObject first = passwordSignIn("test@quorbel.app", "correct horse");
    // The refresh spends the first refresh token, and `refreshed` holds the new pair.
    const auto [refreshedStatus, refreshed] = refresh(field(first, "refresh_token"));
    ASSERT_EQ(refreshedStatus, 200);
    const QJsonObject ended = passwordSignIn("pro@quorbel.app", "battery staple");
    // A global logout ends the second account's session before the restart.
    ASSERT_EQ(authPost("/auth/v1/logout?scope=global", {}, field(ended, "access_token").toStdString())->status, 204);
    const QJsonObject google = googleSignIn();
    const QString googleUserId = google.value("user").toObject().value("id").toString();
    ASSERT_FALSE(googleUserId.isEmpty());
    // Names the first user as subject with an expiry far in the future, so only the foreign
    // signing key can explain a refusal.
    const QString forgedAccess = crypto::signHs256({{"sub", first.value("user").toObject().value("id")},
                                                    {"exp", 4'000'000'000.0}},
                                                   "a key of someone else's");

    // A new process on the same file.
    start(statePath());

    struct AccessCase {
        const char *name;
        QString token;
        int status;
        QString email;
    };
    // The access token from before the refresh must still work after the restart, just like the
    // refreshed one.
    for (const AccessCase &c :
         {AccessCase{"the refreshed session", field(refreshed, "access_token"), 200, "test@quorbel.app"},
          AccessCase{"the session before its refresh", field(first, "access_token"), 200, "test@quorbel.app"},
          AccessCase{"a Google user made by the first run", field(google, "access_token"), 200,
                     "google.user@quorbel.app"},
          AccessCase{"a signed-out session", field(ended, "access_token"), 401, {}},
          AccessCase{"a token signed with another key", forgedAccess, 401, {}},
          AccessCase{"a made-up token", "not-a-token", 401, {}}}) {
        SCOPED_TRACE(c.name);
        const auto [status, email] = userOf(c.token);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(email, c.email);
        // The backend's check must agree with the auth service in every case.
        EXPECT_EQ(planStatus(c.token), c.status);
    }

    struct RefreshCase {
        const char *name;
        QString token;
        int status;
        const char *errorCode;
    };
    // Error codes tell a reused, an unknown and a signed-out refresh token apart. A random 18-byte
    // token was never issued.
    for (const RefreshCase &c :
         {RefreshCase{"a spent refresh token", field(first, "refresh_token"), 400, "refresh_token_already_used"},
          RefreshCase{"a made-up refresh token", crypto::randomToken(18), 400, "refresh_token_not_found"},
          RefreshCase{"a signed-out session's", field(ended, "refresh_token"), 400, "session_not_found"},
          RefreshCase{"the current one", field(refreshed, "refresh_token"), 200, ""},
          RefreshCase{"the Google user's", field(google, "refresh_token"), 200, ""}}) {
        SCOPED_TRACE(c.name);
        const auto [status, body] = refresh(c.token);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body.value("error_code").toString().toStdString(), c.errorCode);
        // A token issued by a refresh after the restart must also be accepted.
        if (c.status == 200) {
            EXPECT_EQ(userOf(field(body, "access_token")).first, 200);
        }
    }
    // The Google account is the same user, not a new one made at the next sign-in.
    EXPECT_EQ(googleSignIn().value("user").toObject().value("id").toString(), googleUserId);

    // Readable by its owner only, and holding no token, password or key that would sign in.
    struct stat info {};
    ASSERT_EQ(::stat(statePath().c_str(), &info), 0);
    // The mask keeps only the permission bits, dropping the file-type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(QString::fromStdString(statePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    for (const QString &secret : {field(first, "access_token"), field(first, "refresh_token"),
                                  field(refreshed, "access_token"), field(refreshed, "refresh_token"),
                                  field(google, "access_token"), field(google, "refresh_token"),
                                  QStringLiteral("correct horse"), QStringLiteral("battery staple")}) {
        // An empty value would mean an earlier sign-in failed. Asserting stops the search here
        // instead of looking for an empty string.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << secret.toStdString();
    }
}

TEST_F(StateFileTest, AMissingOrDamagedFileStartsFromTheFixturesAndIsWrittenPrivately)
{
    ASSERT_TRUE(dir.isValid());
    // A session of a run whose state is then lost or damaged.
    start(statePath());
    // A session from a run whose state file is then lost or damaged.
    const QJsonObject before = passwordSignIn("test@quorbel.app", "correct horse");
    // Stopped so the file can be replaced before the next start.
    server->stop();

    struct Case {
        const char *name;
        std::optional<QByteArray> contents; // none: no file at all
    };
    // The cases are: no file, truncated JSON, an array at top level, and an object whose members
    // have the wrong types.
    for (const Case &c : {Case{"no file", std::nullopt}, Case{"not JSON", QByteArray("{\"sessions\": [")},
                          Case{"wrong shape", QByteArray("[1, 2, 3]")},
                          Case{"wrong types", QByteArray(R"({"users": 1, "sessions": {"a": 2}, "access_tokens": "x"})")}}) {
        SCOPED_TRACE(c.name);
        // Removed first, so each case writes its own contents or leaves no file at all.
        QFile::remove(QString::fromStdString(statePath()));
        if (c.contents) {
            QFile file(QString::fromStdString(statePath()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.contents);
            file.close();
            // Mode 0644 lets the test see that the server's rewrite tightens it to 0600.
            ASSERT_EQ(::chmod(statePath().c_str(), 0644), 0);
        }
        start(statePath());
        // The old session is unknown whatever the file held.
        EXPECT_EQ(userOf(field(before, "access_token")).first, 401) << "the lost session is unknown";
        EXPECT_EQ(refresh(field(before, "refresh_token")).first, 400);
        // The fixture accounts still sign in and give working tokens.
        const QJsonObject again = passwordSignIn("test@quorbel.app", "correct horse");
        EXPECT_EQ(userOf(field(again, "access_token")).first, 200);
        struct stat info {};
        // The file must exist after start and sign-in even in the no-file case, with owner-only
        // permissions.
        ASSERT_EQ(::stat(statePath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(StateFileTest, WithoutAStateFileARestartForgetsEverySession)
{
    // No state file, so sessions live only in memory.
    start({});
    const QJsonObject session = passwordSignIn("test@quorbel.app", "correct horse");
    EXPECT_EQ(userOf(field(session, "access_token")).first, 200);
    // Starting again without a file discards every earlier token.
    start({});
    EXPECT_EQ(userOf(field(session, "access_token")).first, 401);
    EXPECT_EQ(refresh(field(session, "refresh_token")).first, 400);
}

}  // namespace
}  // namespace fakebackend::test
