#pragma once

#include "auth/AuthClientError.h"
#include "auth/AuthSession.h"
#include "auth/SessionStore.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// What changed about the session, as the hosted auth service names it.
enum class AuthChangeEvent {
    initialSession,
    passwordRecovery,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    userDeleted,
    mfaChallengeVerified,
};
// "initialSession", "signedIn", ...
QString authChangeEventName(AuthChangeEvent event);

enum class SignOutScope { global, local, others };

// Credentials of an OpenID Connect provider for the ID-token grant.
struct OpenIDConnectCredentials {
    QString provider;                // "google"
    QString idToken;
    std::optional<QString> accessToken;
    std::optional<QString> nonce;    // the raw nonce whose hash the ID token carries
};

// Our client of the hosted auth service's REST protocol. It owns the current session,
// keeps it in its SessionStore and reports every change as an auth-state event.
//
// Everything runs on the main thread. Events and completions are queued to the next turns
// of the event loop in the order things happened, so a handler always sees an event before
// the completion of the call that caused it, and never runs inside the client's own code.
class AuthClient : public QObject {
    Q_OBJECT
public:
    using SessionCallback = std::function<void(const AuthResult<AuthSession>&)>;
    using DoneCallback = std::function<void(const std::optional<AuthClientError>&)>;

    struct Options {
        QUrl projectUrl;                       // "http://127.0.0.1:54321", "https://..."
        QString anonKey;                       // sent as "apikey" on every call
        std::shared_ptr<SessionStore> store;   // an in-memory store when empty
        std::function<double()> now;           // seconds since 1970; the system clock when empty
        QNetworkAccessManager* network = nullptr; // a manager of its own when empty
    };

    explicit AuthClient(Options options, QObject* parent = nullptr);
    ~AuthClient() override;

    // The stored session (once the store has been read); fails with `sessionMissing`.
    void currentSession(SessionCallback done);
    void signInWithPassword(const QString& email, const QString& password, SessionCallback done);
    void signInWithIdToken(const OpenIDConnectCredentials& credentials, SessionCallback done);
    // Renews the session with the refresh token the client holds. Single-flight: calls made
    // while a refresh is on its way wait for it and get its result, because a second request
    // would spend the rotated refresh token and fail.
    void refreshSession(SessionCallback done = {});
    // Forgets the session here at once (signedOut), then ends it at the service. A session
    // the service no longer knows counts as signed out.
    void signOut(SignOutScope scope, DoneCallback done = {});

    // The session as the client holds it right now (none before the store was read).
    const std::optional<AuthSession>& sessionNow() const { return m_session; }
    bool hasLoadedStoredSession() const { return m_loaded; }
    const QUrl& projectUrl() const { return m_options.projectUrl; }

Q_SIGNALS:
    // Delivered in order on the main thread; the first is always initialSession.
    void authStateChanged(AuthChangeEvent event, const std::optional<AuthSession>& session);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        std::optional<AuthClientError> transportError;
    };

    void onStoreLoaded(const std::optional<QByteArray>& data);
    void whenLoaded(std::function<void()> operation);
    void post(std::function<void()> work);
    void emitEvent(AuthChangeEvent event, const std::optional<AuthSession>& session);
    // A sign-in grant: on success the session becomes the current one (signed in).
    void signInGrant(const QString& grantType, const QJsonObject& body, SessionCallback done);
    void tokenGrant(const QString& grantType, const QJsonObject& body, std::function<void(const AuthResult<AuthSession>&)> done);
    void send(const QString& path, const QString& query, const QByteArray& body, const QString& bearer,
              std::function<void(const Answer&)> done);
    static AuthClientError errorFromAnswer(const Answer& answer);
    // A new session replaces the old one: stored first, then announced.
    void adoptSession(const AuthSession& session, AuthChangeEvent event);
    double now() const;

    Options m_options;
    QNetworkAccessManager* m_network = nullptr;
    std::optional<AuthSession> m_session;
    bool m_loaded = false;
    std::vector<std::function<void()>> m_waitingForLoad;
    // Bumped by every sign-in and sign-out: an answer started under an older generation
    // (a refresh racing a sign-out) must not bring the old session back.
    quint64 m_generation = 0;
    bool m_refreshInFlight = false;
    std::vector<SessionCallback> m_refreshWaiters;
};
