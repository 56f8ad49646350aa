/*
 * Keeps the user's session in step with the auth client. The constructor routes the client's
 * auth-state events into handleAuthEvent, which writes the session and the signed-in flag and
 * re-arms the refresh timer; that timer's timeout calls refreshSession. At launch, setup asks the
 * client for the stored session and either calls back at once or falls through to signIn. signIn
 * hands the request to a presenter, or by default parks the callback until the next signedIn
 * event. signInWithGoogle chains the browser step of GoogleSignIn into the client's ID-token
 * grant, and one process-wide instance is built lazily.
 */
#include "auth/AuthService.h"

#include "core/Log.h"
#include "auth/AuthConfig.h"
#include "auth/KeychainSessionStore.h"

#include <QDateTime>
#include <QPointer>
#include <QStandardPaths>

#include <climits>
#include <cmath>

// Lines recorded under the named function: several are written from callbacks, where
// __func__ would only say "operator()".
#define AUTH_LOG(level, function, message) QLOG_AT_IN(level, function, message)

namespace {

// The lead time of the scheduled refresh, and the least time a stored session must still
// have at launch to count as signed in.
constexpr double refreshLeadSeconds = 300;
constexpr double launchMinimumSeconds = 30;

// A number as the log has always shown it: whole numbers keep one decimal ("1.0").
QString decimal(double value)
{
    // Whole numbers within ±1e15 print with one decimal, so 3 gives "3.0"; anything else, such as
    // 2.5 or NaN, goes through 'g' with 16 digits, so 2.5 gives "2.5".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 16);
}

QString dateText(double secondsSince1970)
{
    // Seconds are turned into rounded milliseconds, so 1.0004 s becomes 1000 ms before formatting
    // in UTC.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(secondsSince1970 * 1000)),
                                                          Qt::UTC);
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// The pointer is returned by reference so that both shared() and setSharedForTesting() read and
// replace the same slot.
AuthService*& sharedInstance()
{
    // Lives until the process ends: network replies and timers may still refer to it.
    static AuthService* instance = nullptr;
    return instance;
}

} // namespace

AuthService::Dependencies AuthService::defaultDependencies()
{
    Dependencies dependencies;
    dependencies.client.projectUrl = authconfig::projectURL();
    dependencies.client.anonKey = authconfig::anonKey();
    // An empty key is only logged; the dependencies are still returned and the service is still
    // built.
    if (dependencies.client.anonKey.isEmpty())
        QLOG_ERROR(QStringLiteral("This build carries no public key for the auth service (supabase_ANON_KEY); "
                                  "sign-in cannot work"));
    // Test processes never touch the developer's keyring; the keyring test builds its own store.
    if (QStandardPaths::isTestModeEnabled())
        dependencies.client.store = std::make_shared<InMemorySessionStore>();
    else
        dependencies.client.store = std::make_shared<KeychainSessionStore>(authconfig::keyringService(),
                                                                           authconfig::keyringKey());
    // Google's endpoints are derived from the same project URL, so test builds point both at one
    // host.
    dependencies.google = authconfig::googleConfig(dependencies.client.projectUrl);
    return dependencies;
}

AuthService& AuthService::shared()
{
    AuthService*& instance = sharedInstance();
    // The first call builds the instance from defaultDependencies(); later calls return that same
    // object.
    if (!instance)
        instance = new AuthService(defaultDependencies());
    return *instance;
}

void AuthService::setSharedForTesting(std::unique_ptr<AuthService> service)
{
    AuthService*& instance = sharedInstance();
    // Any earlier instance is destroyed. Passing an empty pointer leaves the slot null, so the
    // next shared() builds a fresh default one.
    delete instance;
    instance = service.release();
}

AuthService::AuthService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    // This must happen before the AuthClient is built below, because the client receives the
    // options at construction. Without it, the client would keep its own clock and the service's
    // injected clock would not reach it.
    if (!m_dependencies.client.now)
        m_dependencies.client.now = m_dependencies.now;
    // The timer is single-shot: each session change re-arms it through scheduleRefreshTask, and a
    // timeout runs exactly one refresh.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        AUTH_LOG(Log::Level::debug, "scheduleRefreshTask", QStringLiteral("Refreshing session"));
        refreshSession();
    });
    m_google = new GoogleSignIn(m_dependencies.google, this);
    connect(m_google, &GoogleSignIn::waitingForBrowserChanged, this, &AuthService::googleSignInWaitingChanged);
    m_client = new AuthClient(m_dependencies.client, this);
    // The client delivers its events in order on the main thread; they are the only
    // thing that changes `session` after the launch check.
    connect(m_client, &AuthClient::authStateChanged, this, &AuthService::handleAuthEvent);
}

AuthService::~AuthService() = default;

double AuthService::now() const
{
    if (m_dependencies.now)
        return m_dependencies.now();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void AuthService::setSession(const std::optional<Session>& session)
{
    m_session = session;
    Q_EMIT sessionChanged();
}

void AuthService::setIsSignedIn(bool signedIn)
{
    m_isSignedIn = signedIn;
    Q_EMIT isSignedInChanged();
}

void AuthService::handleAuthEvent(AuthChangeEvent event, const std::optional<Session>& session)
{
    QLOG_INFO(QStringLiteral("Received auth event: ") + authChangeEventName(event));
    switch (event) {
    case AuthChangeEvent::initialSession:
        setSession(session);
        // The first event carries the stored session, or none. The flag follows whether there is
        // one and does not apply the 30 s launch margin that setup() uses.
        setIsSignedIn(m_session.has_value());
        scheduleRefreshTask(session);
        // storedSessionRead is emitted only for the first initialSession event; later ones update
        // the session without emitting it again.
        if (!m_hasReadStoredSession) {
            m_hasReadStoredSession = true;
            Q_EMIT storedSessionRead();
        }
        break;
    case AuthChangeEvent::signedIn: {
        setSession(session);
        setIsSignedIn(true);
        scheduleRefreshTask(session);
        // A sign-in asked for through the default presenter completes here.
        auto pending = std::move(m_pendingSignIns);
        m_pendingSignIns.clear();
        if (session) {
            for (const auto& onSuccess : pending)
                onSuccess(*session);
        }
        Q_EMIT signedIn();
        break;
    }
    case AuthChangeEvent::signedOut:
        // A pending refresh stays scheduled; it will fail and log.
        setSession(std::nullopt);
        setIsSignedIn(false);
        break;
    case AuthChangeEvent::tokenRefreshed:
        setSession(session);
        QLOG_DEBUG(QStringLiteral("Token refreshed, expiresAt: ") +
                   (m_session ? QStringLiteral("Optional(%1)").arg(decimal(m_session->expiresAt)) : QStringLiteral("nil")));
        scheduleRefreshTask(session);
        break;
    case AuthChangeEvent::passwordRecovery:
    case AuthChangeEvent::userUpdated:
    case AuthChangeEvent::userDeleted:
    case AuthChangeEvent::mfaChallengeVerified:
        break;
    }
}

void AuthService::scheduleRefreshTask(const std::optional<Session>& session)
{
    // Any earlier timer is stopped first, so at most one timed refresh is pending.
    m_refreshTimer.stop();
    if (!session)
        return;
    QLOG_DEBUG(QStringLiteral("Session expires at ") + dateText(session->expiresAt));
    // For example, with expiresAt 10000 and now 9000, refreshAt is 9700 and the delay is 700 s, so
    // the timer starts at 700000 ms. With expiresAt 9200, the delay is -100 and the refresh is
    // queued at once.
    const double refreshAt = session->expiresAt - refreshLeadSeconds;
    const double delay = refreshAt - now();
    if (delay > 0) {
        QLOG_DEBUG(QStringLiteral("Schedule refreshing session in %1 seconds at %2").arg(decimal(delay), dateText(refreshAt)));
        // A timer cannot wait longer than INT_MAX ms (~24 days); a session that long-lived is
        // renewed early rather than never.
        const double milliseconds = std::ceil(delay * 1000.0);
        m_refreshTimer.start(milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds));
        return;
    }
    QLOG_DEBUG(QStringLiteral("Refreshing session right away"));
    // The immediate refresh uses a separate zero-delay call rather than m_refreshTimer, so
    // pendingRefreshInterval() reports none for it.
    QTimer::singleShot(0, this, [this] {
        AUTH_LOG(Log::Level::debug, "scheduleRefreshTask", QStringLiteral("Refreshing session"));
        refreshSession();
    });
}

std::optional<int> AuthService::pendingRefreshInterval() const
{
    // This reflects m_refreshTimer only; a refresh queued for right away is not counted.
    if (!m_refreshTimer.isActive())
        return std::nullopt;
    return m_refreshTimer.interval();
}

void AuthService::refreshSession(std::function<void()> done)
{
    ++m_refreshCount;
    // `done` runs after the client answers, whether the refresh succeeded or not.
    m_client->refreshSession([done = std::move(done)](const AuthResult<AuthSession>& result) {
        if (!result.ok())
            AUTH_LOG(Log::Level::error, "refreshSession", QStringLiteral("Refresh session error: ") + result.error().description());
        if (done)
            done();
    });
}

void AuthService::setup(std::function<void()> onSignedIn)
{
    ++m_setupCount;
    // The guard lets the callback do nothing if the service was destroyed before the stored
    // session was read.
    QPointer<AuthService> self(this);
    m_client->currentSession([self, onSignedIn = std::move(onSignedIn)](const AuthResult<AuthSession>& result) {
        if (!self)
            return;
        if (result.ok()) {
            self->setSession(result.value());
            // A session must have at least 30 s left to count. With expiresAt 1000 and now 975 it
            // has 25 s, so isSignedIn becomes false and signIn() runs, although `session` still
            // holds the stored one.
            self->setIsSignedIn(result.value().expiresAt - self->now() >= launchMinimumSeconds);
        } else {
            self->setIsSignedIn(false);
            AUTH_LOG(Log::Level::error, "setup", QStringLiteral("Setup session error: ") + result.error().description());
        }
        if (self->m_isSignedIn) {
            if (onSignedIn)
                onSignedIn();
        } else {
            self->signIn(onSignedIn);
        }
    });
}

void AuthService::signIn(std::function<void()> onSignedIn)
{
    auto onSuccess = [onSignedIn = std::move(onSignedIn)](const AuthSession&) {
        if (onSignedIn)
            onSignedIn();
    };
    QPointer<AuthService> self(this);
    // Only the error path touches the service, so only it needs the guard; onSuccess captures
    // nothing but the caller's callback.
    auto onError = [self](const AuthClientError& error) {
        if (self)
            self->signInErrorHandler(error);
    };
    // A custom presenter gets both callbacks. The default path keeps only onSuccess, so errors
    // there are neither reported nor logged here.
    if (m_presenter)
        m_presenter(std::move(onSuccess), std::move(onError));
    else
        presentDefault(std::move(onSuccess));
}

void AuthService::presentDefault(std::function<void(const AuthSession&)> onSuccess)
{
    // Like a sign-in window opened again: the latest request replaces an earlier one.
    m_pendingSignIns.clear();
    m_pendingSignIns.push_back(std::move(onSuccess));
    Q_EMIT signInRequested();
}

void AuthService::signInErrorHandler(const AuthClientError& error)
{
    AUTH_LOG(Log::Level::error, "signIn", QStringLiteral("Sign in error: ") + error.description());
}

void AuthService::setSignInPresenter(SignInPresenter presenter)
{
    m_presenter = std::move(presenter);
}

void AuthService::signOut(std::function<void()> done)
{
    // Sign-out is always global; the session itself is cleared by the signedOut event, not by this
    // callback.
    m_client->signOut(SignOutScope::global, [done = std::move(done)](const std::optional<AuthClientError>& error) {
        if (error)
            AUTH_LOG(Log::Level::error, "signOut", QStringLiteral("Sign out error: ") + error->description());
        if (done)
            done();
    });
}

void AuthService::signInWithGoogle(AuthClient::SessionCallback done)
{
    QPointer<AuthService> self(this);
    m_google->signIn([self, done = std::move(done)](const AuthResult<GoogleSignIn::Result>& result) {
        // If the service is gone by the time the browser step ends, `done` is not called at all.
        if (!self)
            return;
        if (!result.ok()) {
            if (done)
                done(result.error());
            return;
        }
        if (!result.value().idToken) {
            if (done)
                done(AuthClientError::authError(QStringLiteral("No idToken")));
            return;
        }
        OpenIDConnectCredentials credentials;
        credentials.provider = QStringLiteral("google");
        credentials.idToken = *result.value().idToken;
        credentials.accessToken = result.value().accessToken;
        // This is the raw nonce from the Google step; only its SHA-256 went into the authorization
        // request.
        credentials.nonce = result.value().nonce;
        self->m_client->signInWithIdToken(credentials, done);
    });
}
