#include "auth/GoogleSignIn.h"

#include "auth/LoopbackRedirectListener.h"
#include "core/Network.h"

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace {

QString randomUrlSafe(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(data.data()),
                                         reinterpret_cast<quint32*>(data.data() + (bytes / 4) * 4));
    return QString::fromLatin1(data.left((bytes / 4) * 4).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AuthClientError googleError(const QString& message)
{
    return AuthClientError(AuthClientError::Kind::google, message);
}

QString durationText(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (seconds >= 60 && seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace

GoogleSignIn::GoogleSignIn(Config config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_network(network::createManager(this))
{
    // A browser tab the user closed or forgot never comes back: without an end of its own the
    // sign-in (and its listening port) would wait for good.
    m_browserTimer.setSingleShot(true);
    connect(&m_browserTimer, &QTimer::timeout, this, [this] {
        const QString text = QStringLiteral("The Google sign-in was stopped: no answer came back from the browser "
                                            "within %1. Please try again.")
                                 .arg(durationText(m_config.browserTimeout));
        QLOG_WARNING(text);
        finish(googleError(text));
    });
}

GoogleSignIn::~GoogleSignIn()
{
    // Nobody is left to tell; just close the loopback port.
    m_done = nullptr;
    if (m_exchange) {
        disconnect(m_exchange, nullptr, this, nullptr);
        m_exchange->abort();
    }
    if (m_listener)
        m_listener->close();
}

QString GoogleSignIn::redirectUri() const
{
    return m_redirectUri;
}

void GoogleSignIn::signIn(Callback done)
{
    cancel();
    if (!m_config.authorizationUrl.isValid() || !m_config.tokenUrl.isValid() || m_config.clientId.isEmpty()) {
        if (done)
            done(AuthClientError(AuthClientError::Kind::missingURL, {}));
        return;
    }
    m_done = std::move(done);
    ++m_attempt;

    // PKCE: the verifier stays here; Google gets its SHA-256 and checks it at the exchange.
    m_codeVerifier = randomUrlSafe(64);
    const QByteArray challenge = QCryptographicHash::hash(m_codeVerifier.toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    m_nonce = randomUrlSafe(32);
    const QByteArray hashedNonce = QCryptographicHash::hash(m_nonce.toUtf8(), QCryptographicHash::Sha256).toHex();

    // The loopback server listens on 127.0.0.1 only, on a port the system picks.
    auto* listener = new LoopbackRedirectListener(this);
    if (!listener->listen()) {
        delete listener;
        finish(googleError(QStringLiteral("The sign-in could not listen for the browser's answer")));
        return;
    }
    m_listener = listener;
    m_redirectUri = listener->callback();

    auto* flow = new QOAuth2AuthorizationCodeFlow(m_config.clientId, m_config.authorizationUrl, m_config.tokenUrl,
                                                  m_network, this);
    m_flow = flow;
    flow->setReplyHandler(listener);
    flow->setScope(m_config.scope);
    // A state of our own: longer than the flow's default, and URL-safe as it is.
    flow->setState(randomUrlSafe(32));
    // Qt 6.4's flow knows no PKCE and no nonce: they are added to the authorization request here.
    flow->setModifyParametersFunction([challenge, hashedNonce](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
        if (stage != QAbstractOAuth::Stage::RequestingAuthorization)
            return;
        parameters->replace(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
        parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        parameters->replace(QStringLiteral("nonce"), QString::fromLatin1(hashedNonce));
    });
    bool opened = true;
    const auto browser = connect(flow, &QAbstractOAuth::authorizeWithBrowser, this,
                                 [&opened](const QUrl& url) { opened = platform::current().workspace().openURL(url); });
    flow->grant();
    disconnect(browser);
    m_expectedState = flow->state();

    // The flow would take the redirect itself, but in Qt 6.4 a wrong `state` or a failed code
    // exchange only prints a warning and leaves the sign-in hanging. The listener hands the
    // redirect here instead (never to the flow), so each failure ends the sign-in with an error;
    // the same check tells the browser's page whether the sign-in failed.
    listener->setRedirectCheck([this](const QVariantMap& values) { return redirectFailure(values); });
    connect(listener, &LoopbackRedirectListener::redirectReceived, this, &GoogleSignIn::onRedirect);

    if (!opened) {
        finish(googleError(QStringLiteral("The browser could not be opened for the Google sign-in")));
        return;
    }
    m_browserTimer.start(m_config.browserTimeout);
    Q_EMIT waitingForBrowserChanged();
}

void GoogleSignIn::cancel()
{
    if (m_done)
        finish(googleError(QStringLiteral("The Google sign-in was cancelled")));
}

void GoogleSignIn::onRedirect(const QVariantMap& values)
{
    if (!m_done)
        return;
    // The browser is back: what follows is a short exchange with Google, not a wait on the user.
    if (m_browserTimer.isActive()) {
        m_browserTimer.stop();
        Q_EMIT waitingForBrowserChanged();
    }
    if (const std::optional<QString> failure = redirectFailure(values)) {
        finish(googleError(*failure));
        return;
    }
    // Decoded by the listener ("4%2F..." is "4/..."): the code goes to the exchange exactly as
    // Google issued it.
    const QString code = values.value(QStringLiteral("code")).toString();
    exchangeCode(code);
}

std::optional<QString> GoogleSignIn::redirectFailure(const QVariantMap& values) const
{
    const QString error = values.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        const QString description = values.value(QStringLiteral("error_description")).toString();
        return description.isEmpty() ? error : description;
    }
    // The redirect must answer the request this program made, not one planted by someone else.
    const QString state = values.value(QStringLiteral("state")).toString();
    if (state.isEmpty() || state != m_expectedState)
        return QStringLiteral("The Google sign-in answer does not belong to this sign-in (state mismatch)");
    if (values.value(QStringLiteral("code")).toString().isEmpty())
        return QStringLiteral("The Google sign-in answer carries no authorization code");
    return std::nullopt;
}

void GoogleSignIn::exchangeCode(const QString& code)
{
    QUrlQuery form;
    auto add = [&form](const QString& key, const QString& value) {
        form.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    add(QStringLiteral("code"), code);
    add(QStringLiteral("redirect_uri"), m_redirectUri);
    add(QStringLiteral("client_id"), m_config.clientId);
    add(QStringLiteral("code_verifier"), m_codeVerifier);
    if (!m_config.clientSecret.isEmpty())
        add(QStringLiteral("client_secret"), m_config.clientSecret);
    QNetworkRequest request = network::request(m_config.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = m_network->post(request, form.toString(QUrl::FullyEncoded).toLatin1());
    m_exchange = reply;
    // The answer belongs to this attempt: a newer one (after a cancel) must never take it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, attempt = m_attempt] {
        reply->deleteLater();
        if (attempt != m_attempt || !m_done)
            return;
        m_exchange = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        if (status == 0) {
            finish(googleError(QStringLiteral("Google could not be reached: %1").arg(reply->errorString())));
            return;
        }
        if (status < 200 || status >= 300) {
            QString message = object.value(QStringLiteral("error_description")).toString();
            if (message.isEmpty())
                message = object.value(QStringLiteral("error")).toString();
            if (message.isEmpty())
                message = QStringLiteral("Google answered with status %1").arg(status);
            finish(googleError(message));
            return;
        }
        const QJsonValue accessToken = object.value(QStringLiteral("access_token"));
        if (!accessToken.isString() || accessToken.toString().isEmpty()) {
            finish(AuthClientError(AuthClientError::Kind::decoding, QStringLiteral("Google's answer carries no access token")));
            return;
        }
        Result result;
        result.accessToken = accessToken.toString();
        const QJsonValue idToken = object.value(QStringLiteral("id_token"));
        if (idToken.isString() && !idToken.toString().isEmpty())
            result.idToken = idToken.toString();
        result.nonce = m_nonce;
        finish(result);
    });
}

void GoogleSignIn::finish(const AuthResult<Result>& result)
{
    Callback done = std::move(m_done);
    m_done = nullptr;
    const bool wasWaitingForBrowser = m_browserTimer.isActive();
    m_browserTimer.stop();
    m_codeVerifier.clear();
    m_nonce.clear();
    m_expectedState.clear();
    m_redirectUri.clear();
    if (m_exchange) {
        // An attempt ended before Google answered (cancelled, or timed out): its answer is
        // nobody's any more.
        QNetworkReply* exchange = m_exchange;
        m_exchange = nullptr;
        disconnect(exchange, nullptr, this, nullptr);
        exchange->abort();
        exchange->deleteLater();
    }
    if (m_listener) {
        // Stop listening now, but give the browser's page a moment to receive its answer.
        LoopbackRedirectListener* listener = m_listener;
        disconnect(listener, nullptr, this, nullptr);
        listener->setRedirectCheck({});
        listener->close();
        QTimer::singleShot(5000, listener, &QObject::deleteLater);
        m_listener = nullptr;
    }
    if (m_flow)
        m_flow->deleteLater();
    if (wasWaitingForBrowser)
        Q_EMIT waitingForBrowserChanged();
    if (done)
        done(result);
}
