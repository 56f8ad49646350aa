/*
 * Tests the auth client against the fake backend: password sign-in, refresh, sign-out and
 * restoring a stored session. Each client is built from clientOptions with an in-memory store, so
 * the test can read what was saved. An EventLog attached after setup records only the auth events
 * that follow, and grants() picks the backend's token requests of one grant type. Results arrive
 * through callbacks, so each test waits for an optional to be filled before it checks the session,
 * the store, the events and the requests.
 */
#include "AuthTestSupport.h"

#include "support/LogCapture.h"

#include <QTcpServer>

using namespace authtest;

using AuthClientTest = FakeAuthTest;

TEST_F(AuthClientTest, PasswordSignInStoresTheSessionAndAnnouncesItBeforeAnswering)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    EventLog log;
    log.attach(client);
    std::vector<QString> order;
    // The client is the connection's context, so the connection ends with the client.
    QObject::connect(&client, &AuthClient::authStateChanged, &client,
                     [&](AuthChangeEvent event, const auto&) { order.push_back(authChangeEventName(event)); });

    std::optional<AuthResult<AuthSession>> result;
    client.signInWithPassword("test@quorbel.app", "correct horse", [&](const AuthResult<AuthSession>& r) {
        order.push_back(QStringLiteral("completion"));
        result = r;
    });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error().description().toStdString();

    // initialSession comes first, then signedIn, and the completion callback runs only after the
    // signedIn event.
    EXPECT_EQ(order, (std::vector<QString>{"initialSession", "signedIn", "completion"}));
    ASSERT_EQ(log.events.size(), 2u);
    // The log saw an initial event with no session, then the signed-in session, which equals the
    // result.
    EXPECT_FALSE(log.events[0].second.has_value());
    EXPECT_EQ(log.events[1].second, result->value());
    EXPECT_EQ(result->value().user.email, QStringLiteral("test@quorbel.app"));
    EXPECT_GT(result->value().expiresAt, wallNow());

    ASSERT_TRUE(store->data().has_value());
    // The store holds the session in a form that decode turns back into the same session.
    EXPECT_EQ(AuthSession::decode(*store->data(), 0).value(), result->value());

    const auto requests = grants("password");
    ASSERT_EQ(requests.size(), 1u);
    // The single password grant carried the apikey header set to the test key.
    EXPECT_EQ(requests[0].header("apikey"), "quorbel-test-anon-key");
}

TEST_F(AuthClientTest, FailedSignInsLeaveTheSessionAndTheStoreAsTheyWere)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    // Signs in first, so that each failure below can be checked against a session and a store that
    // are already filled.
    const AuthSession before = signInNow(client);
    const auto storedBefore = store->data();
    EventLog log;
    log.attach(client);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString password;
        AuthClientError::Kind kind;
        QString message;
    };
    // Returns an arrange step that makes the token endpoint answer with the given body exactly as
    // written.
    const auto raw = [this](const std::string& body) {
        return [this, body] {
            fakebackend::EndpointOverride o;
            o.kind = fakebackend::EndpointOverride::Kind::Raw;
            o.body = body;
            backend->setEndpointOverride("authToken", o);
        };
    };
    // A well-formed JWT whose exp lies an hour ahead, so in the cases below only the missing
    // fields make the answers wrong.
    const std::string jwt = makeJwt({{"exp", wallNow() + 3600}}).toStdString();
    // A wrong password is an api error carrying the service's message. An answer without a refresh
    // token or a user, or one that is not JSON, is a decoding error. An access token that is not a
    // JWT is malformedJWT. An empty 503 is an api error whose message names the status.
    const std::vector<Case> cases = {
        {"wrong password", [] {}, "wrong horse", AuthClientError::Kind::api, "Invalid login credentials"},
        {"answer without refresh token",
         raw(R"({"access_token":")" + jwt + R"(","token_type":"bearer","expires_in":3600,"user":{"id":"u"}})"),
         "correct horse", AuthClientError::Kind::decoding, {}},
        {"answer without user",
         raw(R"({"access_token":")" + jwt + R"(","token_type":"bearer","expires_in":3600,"refresh_token":"r"})"),
         "correct horse", AuthClientError::Kind::decoding, {}},
        {"malformed access token",
         raw(R"({"access_token":"abc","token_type":"bearer","expires_in":3600,"refresh_token":"r","user":{"id":"u"}})"),
         "correct horse", AuthClientError::Kind::malformedJWT, {}},
        {"answer that is not JSON", raw("<html>gateway timeout</html>"), "correct horse", AuthClientError::Kind::decoding, {}},
        {"service error without a message",
         [this] {
             fakebackend::EndpointOverride o;
             o.kind = fakebackend::EndpointOverride::Kind::Raw;
             o.status = 503;
             o.body = "";
             backend->setEndpointOverride("authToken", o);
         },
         "correct horse", AuthClientError::Kind::api, "The authentication service answered with status 503"},
    };
    for (const Case& c : cases) {
        backend->clearEndpointOverrides();
        c.arrange();
        std::optional<AuthResult<AuthSession>> result;
        client.signInWithPassword("test@quorbel.app", c.password, [&](const AuthResult<AuthSession>& r) { result = r; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << c.name;
        ASSERT_FALSE(result->ok()) << c.name;
        EXPECT_EQ(result->error().kind(), c.kind) << c.name << ": " << result->error().description().toStdString();
        // Only the cases that name a message check the description's text.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result->error().localizedDescription(), c.message) << c.name;
        }
        EXPECT_EQ(client.sessionNow(), before) << c.name;
        EXPECT_EQ(store->data(), storedBefore) << c.name;
    }
    // None of the six failing cases emitted an event.
    EXPECT_TRUE(log.events.empty());
}

TEST_F(AuthClientTest, ServerDownIsANetworkError)
{
    // A port that was free a moment ago and has nobody listening now.
    QTcpServer probe;
    // Listening on port 0 lets the system choose a free port. Closing it leaves that port with no
    // listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    AuthClient::Options options = clientOptions();
    options.projectUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    AuthClient client(options);

    std::optional<AuthResult<AuthSession>> result;
    client.signInWithPassword("test@quorbel.app", "correct horse", [&](const AuthResult<AuthSession>& r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind(), AuthClientError::Kind::network);
    // The failed attempt leaves the client without a session.
    EXPECT_FALSE(client.sessionNow().has_value());
}

TEST_F(AuthClientTest, RefreshesAreSingleFlight)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    const AuthSession first = signInNow(client);
    EventLog log;
    log.attach(client);

    // A wake, a "status=updated" URL and the timer arrive together.
    std::vector<AuthResult<AuthSession>> results;
    // Three refreshes started together share one refresh_token grant. All three callbacks get the
    // same new session, a single tokenRefreshed event fires, and the store holds that session.
    for (int i = 0; i < 3; ++i)
        client.refreshSession([&](const AuthResult<AuthSession>& r) { results.push_back(r); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));

    EXPECT_EQ(grants("refresh_token").size(), 1u);
    for (const auto& r : results) {
        ASSERT_TRUE(r.ok()) << r.error().description().toStdString();
        EXPECT_EQ(r.value(), results[0].value());
    }
    const AuthSession renewed = results[0].value();
    // The refresh token rotates on each refresh.
    EXPECT_NE(renewed.refreshToken, first.refreshToken);
    EXPECT_EQ(log.kinds(), std::vector<AuthChangeEvent>{AuthChangeEvent::tokenRefreshed});
    EXPECT_EQ(AuthSession::decode(*store->data(), 0).value(), renewed);

    // The rotated token works for the next refresh, which is a new request.
    std::optional<AuthResult<AuthSession>> next;
    // Once the first refresh has finished, another one sends a new request, using the rotated
    // token.
    client.refreshSession([&](const AuthResult<AuthSession>& r) { next = r; });
    ASSERT_TRUE(waitFor([&] { return next.has_value(); }));
    EXPECT_TRUE(next->ok());
    EXPECT_EQ(grants("refresh_token").size(), 2u);
}

TEST_F(AuthClientTest, RejectedRefreshKeepsTheSession)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    const AuthSession session = signInNow(client);
    const auto stored = store->data();
    // A refused refresh reports the service's error code and changes neither the session nor the
    // store.
    backend->setEndpointError("authToken", "refresh_token_already_used", "Invalid Refresh Token: Already Used", 400);

    std::optional<AuthResult<AuthSession>> result;
    client.refreshSession([&](const AuthResult<AuthSession>& r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().errorCode(), QStringLiteral("refresh_token_already_used"));
    EXPECT_EQ(client.sessionNow(), session);
    EXPECT_EQ(store->data(), stored);

    // Without a session there is nothing to refresh, and no request goes out.
    AuthClient empty(clientOptions());
    // Recorded requests are cleared, so the check below counts only what the empty client sent.
    backend->clearRecordedRequests();
    std::optional<AuthResult<AuthSession>> none;
    empty.refreshSession([&](const AuthResult<AuthSession>& r) { none = r; });
    ASSERT_TRUE(waitFor([&] { return none.has_value(); }));
    EXPECT_EQ(none->error().kind(), AuthClientError::Kind::sessionMissing);
    EXPECT_TRUE(grants("refresh_token").empty());
}

TEST_F(AuthClientTest, SignOutForgetsTheSessionHereAndAtTheService)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    const AuthSession session = signInNow(client);
    EventLog log;
    log.attach(client);

    std::optional<std::optional<AuthClientError>> outcome;
    // A global sign-out reports no error, emits one signedOut event, and clears both the session
    // and the store.
    client.signOut(SignOutScope::global, [&](const std::optional<AuthClientError>& e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(log.kinds(), std::vector<AuthChangeEvent>{AuthChangeEvent::signedOut});
    EXPECT_FALSE(client.sessionNow().has_value());
    EXPECT_FALSE(store->data().has_value());

    const auto logouts = backend->recordedRequests("authLogout");
    ASSERT_EQ(logouts.size(), 1u);
    // The scope goes out as the query string, and the access token as a Bearer header.
    EXPECT_EQ(logouts[0].query, "scope=global");
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer " + session.accessToken.toStdString());
    // The service ended the session: a copy of it elsewhere can no longer be refreshed.
    auto copy = std::make_shared<InMemorySessionStore>();
    // A second client starts from a copy of the signed-out session's JSON.
    copy->setData(session.toJson());
    AuthClient elsewhere(clientOptions(copy));
    std::optional<AuthResult<AuthSession>> refreshed;
    elsewhere.refreshSession([&](const AuthResult<AuthSession>& r) { refreshed = r; });
    ASSERT_TRUE(waitFor([&] { return refreshed.has_value(); }));
    ASSERT_FALSE(refreshed->ok());
    EXPECT_EQ(refreshed->error().errorCode(), QStringLiteral("session_not_found"));

    // Signing out again: there is no session.
    std::optional<std::optional<AuthClientError>> again;
    client.signOut(SignOutScope::global, [&](const std::optional<AuthClientError>& e) { again = e; });
    ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
    ASSERT_TRUE(again->has_value());
    // With no session left, the callback gets a sessionMissing error.
    EXPECT_EQ((*again)->kind(), AuthClientError::Kind::sessionMissing);
}

TEST_F(AuthClientTest, SignOutWhileTheServiceIsDownStillSignsOutHere)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    signInNow(client);
    // A 500 from the logout endpoint reaches the callback, yet the local session and the store are
    // still cleared.
    backend->setEndpointError("authLogout", "unexpected_failure", "Database unavailable", 500);

    std::optional<std::optional<AuthClientError>> outcome;
    client.signOut(SignOutScope::global, [&](const std::optional<AuthClientError>& e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->httpStatus(), 500);
    EXPECT_FALSE(client.sessionNow().has_value());
    EXPECT_FALSE(store->data().has_value());
}

TEST_F(AuthClientTest, RefreshAnsweredAfterSignOutDoesNotBringTheSessionBack)
{
    auto store = std::make_shared<InMemorySessionStore>();
    AuthClient client(clientOptions(store));
    signInNow(client);
    EventLog log;
    log.attach(client);

    std::optional<AuthResult<AuthSession>> refreshed;
    std::optional<std::optional<AuthClientError>> signedOut;
    // A refresh and a sign-out are started back to back. The refresh fails, the session does not
    // come back, and signedOut is the only event.
    client.refreshSession([&](const AuthResult<AuthSession>& r) { refreshed = r; });
    client.signOut(SignOutScope::global, [&](const std::optional<AuthClientError>& e) { signedOut = e; });
    ASSERT_TRUE(waitFor([&] { return refreshed.has_value() && signedOut.has_value(); }));

    EXPECT_FALSE(refreshed->ok());
    EXPECT_FALSE(client.sessionNow().has_value());
    EXPECT_FALSE(store->data().has_value());
    EXPECT_EQ(log.kinds(), std::vector<AuthChangeEvent>{AuthChangeEvent::signedOut});
}

TEST_F(AuthClientTest, StoredSessionComesBackAsTheInitialSession)
{
    auto store = std::make_shared<InMemorySessionStore>();
    {
        AuthClient first(clientOptions(store));
        signInNow(first);
    }
    const AuthSession stored = AuthSession::decode(*store->data(), 0).value();

    AuthClient second(clientOptions(store));
    EventLog log;
    log.attach(second);
    std::optional<AuthResult<AuthSession>> current;
    // The stored session is announced once as initialSession and also returned by currentSession.
    second.currentSession([&](const AuthResult<AuthSession>& r) { current = r; });
    ASSERT_TRUE(waitFor([&] { return current.has_value(); }));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].first, AuthChangeEvent::initialSession);
    EXPECT_EQ(log.events[0].second, stored);
    ASSERT_TRUE(current->ok());
    EXPECT_EQ(current->value(), stored);
}

TEST_F(AuthClientTest, UnreadableStoredSessionIsDiscardedWithAWarning)
{
    LogCapture capture;
    // Two damaged stores: truncated JSON, and JSON that lacks most fields. Each one gives
    // sessionMissing, a single event without a session, an emptied store and a warning.
    for (const QByteArray& damaged : {QByteArray("{\"access_token\": \"abc\""), QByteArray("{\"access_token\":\"x\"}")}) {
        auto store = std::make_shared<InMemorySessionStore>();
        store->setData(damaged);
        AuthClient client(clientOptions(store));
        EventLog log;
        log.attach(client);
        std::optional<AuthResult<AuthSession>> current;
        client.currentSession([&](const AuthResult<AuthSession>& r) { current = r; });
        ASSERT_TRUE(waitFor([&] { return current.has_value(); }));
        EXPECT_EQ(current->error().kind(), AuthClientError::Kind::sessionMissing);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_FALSE(log.events[0].second.has_value());
        EXPECT_FALSE(store->data().has_value());
    }
    // One warning per damaged store, two in all.
    EXPECT_EQ(capture.linesWith("WARNING", "The stored session could not be read").size(), 2);
}
