#pragma once

#include "auth/AuthClientError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class LoopbackRedirectListener;
class QNetworkAccessManager;
class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;

// Google sign-in in the system browser: an authorization-code flow with a loopback redirect
// on 127.0.0.1, PKCE (S256), a checked `state`, and a nonce whose SHA-256 goes to Google so
// the ID token can be tied to this sign-in when it is handed to the auth service.
class GoogleSignIn : public QObject {
    Q_OBJECT
public:
    struct Config {
        QUrl authorizationUrl;
        QUrl tokenUrl;
        QString clientId;
        // Google gives desktop clients a secret that its token endpoint expects beside PKCE.
        // It protects nothing on a user's machine, but it is still never logged; empty = not sent.
        QString clientSecret;
        QString scope = QStringLiteral("openid email profile");
        // How long the loopback listener waits for the browser to come back before the
        // sign-in ends on its own.
        std::chrono::milliseconds browserTimeout = std::chrono::minutes(5);
    };

    struct Result {
        std::optional<QString> idToken;
        QString accessToken;
        // The raw nonce; the ID token carries its SHA-256 (hex).
        QString nonce;
    };
    using Callback = std::function<void(const AuthResult<Result>&)>;

    explicit GoogleSignIn(Config config, QObject* parent = nullptr);
    ~GoogleSignIn() override;

    // Opens the browser at Google's sign-in page and calls `done` once, with the tokens or
    // the failure. A sign-in still waiting for its redirect is abandoned (it fails).
    void signIn(Callback done);
    // Abandons a waiting sign-in; its callback gets a failure.
    void cancel();
    bool isWaiting() const { return m_done != nullptr; }
    // True while the browser has the user and nothing has come back yet: the one stage that
    // may last (the user may simply leave the browser), and that cancel() safely ends.
    bool isWaitingForBrowser() const { return m_done != nullptr && m_browserTimer.isActive(); }
    // The loopback address the browser is sent back to (empty when none is waiting).
    QString redirectUri() const;

    const Config& config() const { return m_config; }

Q_SIGNALS:
    // isWaitingForBrowser() changed.
    void waitingForBrowserChanged();

private:
    // Why the redirect cannot go on to the code exchange; nothing when it can.
    std::optional<QString> redirectFailure(const QVariantMap& values) const;
    void onRedirect(const QVariantMap& values);
    void exchangeCode(const QString& code);
    void finish(const AuthResult<Result>& result);

    Config m_config;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QOAuth2AuthorizationCodeFlow> m_flow;
    QPointer<LoopbackRedirectListener> m_listener;
    // The code exchange under way; it belongs to attempt m_attempt and ends with it.
    QPointer<QNetworkReply> m_exchange;
    // Counts the attempts, so that an answer can tell whether its attempt is still the one waiting.
    quint64 m_attempt = 0;
    Callback m_done;
    QString m_expectedState;
    QString m_codeVerifier;
    QString m_nonce;
    QString m_redirectUri;
    QTimer m_browserTimer;
};
