/*
 * Client of the hosted auth service's REST endpoints, built on Qt networking. The constructor
 * starts an asynchronous read of the session store, and every operation that needs the session
 * waits in whenLoaded until onStoreLoaded has run. Requests go through send, which builds the URL
 * and headers and reduces the reply to an Answer. tokenGrant turns an Answer into a session or an
 * error, and adoptSession keeps the new session in memory and in the store, then announces it.
 * Every event and completion goes through post, so handlers run on later event-loop turns in the
 * order they were queued, while m_generation keeps a late refresh from reviving a replaced
 * session.
 */
#include "auth/AuthClient.h"
#include "core/Network.h"

#include "core/Log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

// The switch names every enumerator, so "unknown" is only reached for a value cast from outside
// the enum.
QString authChangeEventName(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::initialSession: return QStringLiteral("initialSession");
    case AuthChangeEvent::passwordRecovery: return QStringLiteral("passwordRecovery");
    case AuthChangeEvent::signedIn: return QStringLiteral("signedIn");
    case AuthChangeEvent::signedOut: return QStringLiteral("signedOut");
    case AuthChangeEvent::tokenRefreshed: return QStringLiteral("tokenRefreshed");
    case AuthChangeEvent::userUpdated: return QStringLiteral("userUpdated");
    case AuthChangeEvent::userDeleted: return QStringLiteral("userDeleted");
    case AuthChangeEvent::mfaChallengeVerified: return QStringLiteral("mfaChallengeVerified");
    }
    return QStringLiteral("unknown");
}

// A manager passed in Options is used as it is; otherwise one comes from network::createManager,
// which is given this client.
AuthClient::AuthClient(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    if (!m_options.store)
        m_options.store = std::make_shared<InMemorySessionStore>();
    m_network = m_options.network ? m_options.network : network::createManager(this);
    // The store may answer after the client is gone, and the guard then drops the answer. It may
    // also answer inside load(); the initialSession event is still only posted, never emitted
    // during construction.
    QPointer<AuthClient> self(this);
    m_options.store->load([self](std::optional<QByteArray> data) {
        if (self)
            self->onStoreLoaded(data);
    });
}

AuthClient::~AuthClient() = default;

// Milliseconds become seconds with the fraction kept, e.g. 1234567 ms gives 1234.567.
double AuthClient::now() const
{
    if (m_options.now)
        return m_options.now();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The queued call belongs to this object, so it is dropped if the client is destroyed before the
// event loop reaches it.
void AuthClient::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void AuthClient::emitEvent(AuthChangeEvent event, const std::optional<AuthSession>& session)
{
    // The session is copied into the lambda now, so later changes to m_session do not alter what
    // handlers receive.
    post([this, event, session] { Q_EMIT authStateChanged(event, session); });
}

void AuthClient::onStoreLoaded(const std::optional<QByteArray>& data)
{
    // A second answer from the store is ignored.
    if (m_loaded)
        return;
    m_loaded = true;
    // A sign-in that finished before the store answered is newer than anything stored.
    if (!m_session && data) {
        auto decoded = AuthSession::decode(*data, now());
        if (decoded.ok()) {
            m_session = decoded.value();
        } else {
            QLOG_WARNING(QStringLiteral("The stored session could not be read (%1); it is discarded")
                             .arg(decoded.error().description()));
            // The unreadable data is removed so it is not read and rejected again on the next
            // start.
            m_options.store->remove();
        }
    }
    // Posted even when there is no session, and before anything the waiting operations post, so it
    // is always the first event.
    emitEvent(AuthChangeEvent::initialSession, m_session);
    // The list is taken out and cleared before the operations run, so the member is empty while
    // they execute.
    auto waiting = std::move(m_waitingForLoad);
    m_waitingForLoad.clear();
    for (auto& operation : waiting)
        operation();
}

// Once loaded, the operation runs at once; before that, operations queue and later run in the
// order they were given.
void AuthClient::whenLoaded(std::function<void()> operation)
{
    if (m_loaded)
        operation();
    else
        m_waitingForLoad.push_back(std::move(operation));
}

void AuthClient::send(const QString& path, const QString& query, const QByteArray& body, const QString& bearer,
                      std::function<void(const Answer&)> done)
{
    QUrl url = m_options.projectUrl;
    if (!url.isValid() || url.host().isEmpty()) {
        Answer answer;
        answer.transportError = AuthClientError(AuthClientError::Kind::missingURL, {});
        post([done = std::move(done), answer] { done(answer); });
        return;
    }
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + path);
    // Any query already on the project URL is replaced.
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request = network::request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", m_options.anonKey.toUtf8());
    // Only signOut passes a bearer token here; token grants go out with the apikey header alone.
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply* reply = m_network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        // Deletion is deferred, so reading the reply below stays valid.
        reply->deleteLater();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        // Status 0 means no HTTP answer at all, such as a refused connection. An HTTP error like
        // 400 leaves transportError empty and is read later by errorFromAnswer.
        if (answer.status == 0) {
            // Only the transport's own reason: it names the failure, never the request's contents.
            answer.transportError = AuthClientError(AuthClientError::Kind::network,
                                                    QStringLiteral("The authentication service could not be reached: %1")
                                                        .arg(reply->errorString()));
        }
        done(answer);
    });
}

AuthClientError AuthClient::errorFromAnswer(const Answer& answer)
{
    if (answer.transportError)
        return *answer.transportError;
    QJsonParseError parseError;
    // A body that is not a JSON object gives an empty object, so such an answer ends with the
    // generic status message.
    const QJsonObject object = QJsonDocument::fromJson(answer.body, &parseError).object();
    QString message;
    // The first non-empty string wins. For {"error":"invalid_grant","error_description":"Bad
    // token"} the message is "Bad token" and the code falls back to "invalid_grant".
    for (const char* key : {"msg", "error_description", "message", "error"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            message = value.toString();
            break;
        }
    }
    QString code = object.value(QStringLiteral("error_code")).toString();
    if (code.isEmpty())
        code = object.value(QStringLiteral("error")).toString();
    if (message.isEmpty())
        message = QStringLiteral("The authentication service answered with status %1").arg(answer.status);
    return AuthClientError(AuthClientError::Kind::api, message, code, answer.status);
}

void AuthClient::tokenGrant(const QString& grantType, const QJsonObject& body,
                            std::function<void(const AuthResult<AuthSession>&)> done)
{
    send(QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=") + grantType,
         QJsonDocument(body).toJson(QJsonDocument::Compact), {}, [this, done = std::move(done)](const Answer& answer) {
             // Only a 2xx answer with no transport error is decoded; a decode failure is passed on
             // as the result.
             if (answer.transportError || answer.status < 200 || answer.status >= 300) {
                 done(errorFromAnswer(answer));
                 return;
             }
             done(AuthSession::decode(answer.body, now()));
         });
}

void AuthClient::adoptSession(const AuthSession& session, AuthChangeEvent event)
{
    // The session is set in memory first, then saved, and only then is the event posted.
    m_session = session;
    m_options.store->save(session.toJson());
    emitEvent(event, session);
}

void AuthClient::currentSession(SessionCallback done)
{
    whenLoaded([this, done = std::move(done)] {
        // The result is taken when the store has been read, not at call time, and it is posted
        // even when the store was already read.
        AuthResult<AuthSession> result = m_session ? AuthResult<AuthSession>(*m_session)
                                                   : AuthResult<AuthSession>(AuthClientError::sessionMissing());
        post([done, result] {
            if (done)
                done(result);
        });
    });
}

void AuthClient::signInGrant(const QString& grantType, const QJsonObject& body, SessionCallback done)
{
    tokenGrant(grantType, body, [this, done = std::move(done)](const AuthResult<AuthSession>& result) {
        // A new session: answers still on their way for the previous one are stale.
        if (result.ok()) {
            // The generation changes before the new session is adopted, so a refresh started under
            // the old one finds a mismatch and is dropped.
            ++m_generation;
            adoptSession(result.value(), AuthChangeEvent::signedIn);
        }
        // Posted after adoptSession's signedIn event, so the event reaches handlers first; a
        // failed grant leaves the session and store untouched and posts no event.
        post([done, result] {
            if (done)
                done(result);
        });
    });
}

void AuthClient::signInWithPassword(const QString& email, const QString& password, SessionCallback done)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    signInGrant(QStringLiteral("password"), body, std::move(done));
}

void AuthClient::signInWithIdToken(const OpenIDConnectCredentials& credentials, SessionCallback done)
{
    QJsonObject body{{QStringLiteral("provider"), credentials.provider}, {QStringLiteral("id_token"), credentials.idToken}};
    // Optional fields are sent only when present.
    if (credentials.accessToken)
        body.insert(QStringLiteral("access_token"), *credentials.accessToken);
    if (credentials.nonce)
        body.insert(QStringLiteral("nonce"), *credentials.nonce);
    signInGrant(QStringLiteral("id_token"), body, std::move(done));
}

void AuthClient::refreshSession(SessionCallback done)
{
    whenLoaded([this, done = std::move(done)] {
        // Every call joins the waiters, including one with an empty callback, which is skipped
        // when results are delivered.
        m_refreshWaiters.push_back(done);
        if (m_refreshInFlight)
            return;
        // The flag is reset and the waiters are taken before anything is posted, so a waiter that
        // asks for a refresh starts a new round.
        auto finish = [this](const AuthResult<AuthSession>& result) {
            m_refreshInFlight = false;
            auto waiters = std::move(m_refreshWaiters);
            m_refreshWaiters.clear();
            post([waiters, result] {
                for (const auto& waiter : waiters) {
                    if (waiter)
                        waiter(result);
                }
            });
        };
        if (!m_session) {
            finish(AuthClientError::sessionMissing());
            return;
        }
        m_refreshInFlight = true;
        const quint64 generation = m_generation;
        // The refresh token is read when the request starts; a session adopted meanwhile does not
        // change it.
        const QJsonObject body{{QStringLiteral("refresh_token"), m_session->refreshToken}};
        tokenGrant(QStringLiteral("refresh_token"), body, [this, generation, finish](const AuthResult<AuthSession>& result) {
            if (!result.ok()) {
                finish(result);
                return;
            }
            // The new session is discarded and nothing is stored; every waiter gets sessionMissing
            // instead.
            if (generation != m_generation || !m_session) {
                // Signed out (or in as someone else) while the refresh was on its way.
                finish(AuthClientError::sessionMissing());
                return;
            }
            // adoptSession posts tokenRefreshed before finish posts the completions.
            adoptSession(result.value(), AuthChangeEvent::tokenRefreshed);
            finish(result);
        });
    });
}

void AuthClient::signOut(SignOutScope scope, DoneCallback done)
{
    whenLoaded([this, scope, done = std::move(done)] {
        auto complete = [this, done](const std::optional<AuthClientError>& error) {
            post([done, error] {
                if (done)
                    done(error);
            });
        };
        if (!m_session) {
            complete(AuthClientError::sessionMissing());
            return;
        }
        // The token is copied before the session is cleared, because the logout request still
        // needs it.
        const QString accessToken = m_session->accessToken;
        // With the others scope the session here stays; global and local clear it before the
        // service answers, whatever that answer turns out to be.
        if (scope != SignOutScope::others) {
            ++m_generation;
            m_session.reset();
            m_options.store->remove();
            emitEvent(AuthChangeEvent::signedOut, std::nullopt);
        }
        const QString scopeName = scope == SignOutScope::global  ? QStringLiteral("global")
                                  : scope == SignOutScope::local ? QStringLiteral("local")
                                                                 : QStringLiteral("others");
        send(QStringLiteral("/auth/v1/logout"), QStringLiteral("scope=") + scopeName, {}, accessToken,
             [complete](const Answer& answer) {
                 // A token the service no longer knows means the session has already ended there.
                 if (!answer.transportError &&
                     ((answer.status >= 200 && answer.status < 300) || answer.status == 401 || answer.status == 403 ||
                      answer.status == 404)) {
                     complete(std::nullopt);
                     return;
                 }
                 // Other failures are reported, but a session already cleared above stays cleared.
                 complete(errorFromAnswer(answer));
             });
    });
}
