#pragma once

#include "support/Eventually.h"
#include "api/QuorbelService.h"
#include "auth/AuthClient.h"
#include "auth/AuthService.h"
#include "auth/SessionStore.h"

#include "FakeBackend.h"
#include "support/FakeBackendServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace authtest {

inline double wallNow() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// A sanitizer build on a busy machine takes seconds for a loopback sign-in; the wait
// ends as soon as the condition holds.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = eventually::patienceMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// A JWT with the given claims; the client checks shape and "exp", never the signature.
inline QString makeJwt(const QJsonObject& claims)
{
    const auto part = [](const QJsonObject& o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part(claims) + ".c2lnbmF0dXJl");
}

// A session as the service would send it, expiring at `expiresAt`.
inline QJsonObject sessionJson(double expiresAt, const QString& refreshToken = QStringLiteral("refresh-1"))
{
    return QJsonObject{{"access_token", makeJwt({{"exp", expiresAt}, {"sub", "user-1"}})},
                       {"token_type", "bearer"},
                       {"expires_in", 3600},
                       {"expires_at", expiresAt},
                       {"refresh_token", refreshToken},
                       {"user", QJsonObject{{"id", "user-1"},
                                            {"email", "test@quorbel.app"},
                                            {"user_metadata", QJsonObject{{"name", "Tess"}}}}}};
}

inline AuthSession sessionExpiringAt(double expiresAt)
{
    return AuthSession::decode(sessionJson(expiresAt), expiresAt).value();
}

// The stored form of a session the fake issued for a fixture user (as if a previous run of the
// program had signed in).
inline QByteArray storedSessionFor(const fakebackend::IssuedSession& issued)
{
    QJsonObject o{{"access_token", qs(issued.accessToken)},
                  {"token_type", "bearer"},
                  {"expires_in", 3600},
                  {"expires_at", static_cast<double>(issued.expiresAt)},
                  {"refresh_token", qs(issued.refreshToken)},
                  {"user", QJsonObject{{"id", qs(issued.userId)}, {"email", qs(issued.email)}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Records auth-state events in order, for as long as it exists.
struct EventLog {
    std::vector<std::pair<AuthChangeEvent, std::optional<AuthSession>>> events;
    QObject context;
    void attach(AuthClient& client)
    {
        QObject::connect(&client, &AuthClient::authStateChanged, &context,
                         [this](AuthChangeEvent event, const std::optional<AuthSession>& session) {
                             events.emplace_back(event, session);
                         });
    }
    std::vector<AuthChangeEvent> kinds() const
    {
        std::vector<AuthChangeEvent> result;
        for (const auto& [event, session] : events)
            result.push_back(event);
        return result;
    }
};

// A fresh fake auth service per test, on free ports.
class FakeAuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = std::make_unique<FakeBackendServer>();
        ASSERT_TRUE(fixture->started());
        backend = &fixture->server;
        // Backend and gateway requests carry the shared service's token, as the program
        // connects them.
        QuorbelService::setAccessTokenProvider([] {
            const auto& session = AuthService::shared().session();
            return session ? session->accessToken : QString();
        });
    }
    void TearDown() override
    {
        QuorbelService::setAccessTokenProvider({});
        backend = nullptr;
        fixture.reset();
    }

    QUrl authUrl() const { return QUrl(qs(backend->authUrl())); }

    AuthClient::Options clientOptions(std::shared_ptr<SessionStore> store = {}, std::function<double()> now = {}) const
    {
        AuthClient::Options options;
        options.projectUrl = authUrl();
        options.anonKey = QStringLiteral("quorbel-test-anon-key");
        options.store = store ? std::move(store) : std::make_shared<InMemorySessionStore>();
        options.now = std::move(now);
        return options;
    }

    AuthService::Dependencies serviceDependencies(std::shared_ptr<SessionStore> store = {},
                                                  std::function<double()> now = {}) const
    {
        AuthService::Dependencies dependencies;
        dependencies.client = clientOptions(std::move(store), now);
        dependencies.now = std::move(now);
        QUrl authorize = authUrl();
        authorize.setPath(QStringLiteral("/google/authorize"));
        QUrl token = authUrl();
        token.setPath(QStringLiteral("/google/token"));
        dependencies.google.authorizationUrl = authorize;
        dependencies.google.tokenUrl = token;
        dependencies.google.clientId = QStringLiteral("quorbel-test.apps.googleusercontent.com");
        return dependencies;
    }

    // Token-endpoint requests of one grant type.
    std::vector<fakebackend::RecordedRequest> grants(const std::string& grantType) const
    {
        std::vector<fakebackend::RecordedRequest> found;
        for (const auto& request : backend->recordedRequests("authToken")) {
            if (QUrlQuery(qs(request.query)).queryItemValue(QStringLiteral("grant_type")) == qs(grantType))
                found.push_back(request);
        }
        return found;
    }

    std::unique_ptr<FakeBackendServer> fixture;
    fakebackend::FakeBackend* backend = nullptr;
};

// Signs in synchronously (for setting up a test); fails the test on error.
inline AuthSession signInNow(AuthClient& client, const QString& email = QStringLiteral("test@quorbel.app"),
                             const QString& password = QStringLiteral("correct horse"))
{
    std::optional<AuthResult<AuthSession>> result;
    client.signInWithPassword(email, password, [&](const AuthResult<AuthSession>& r) { result = r; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    if (!result || !result->ok()) {
        ADD_FAILURE() << "sign-in failed: " << (result ? result->error().description().toStdString() : "no answer");
        return {};
    }
    return result->value();
}

} // namespace authtest
