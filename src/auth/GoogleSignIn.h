#pragma once

#include "auth/AuthClientError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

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
        QString scope = QStringLiteral("openid email profile");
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
    // The loopback address the browser is sent back to (empty when none is waiting).
    QString redirectUri() const;

    const Config& config() const { return m_config; }

private:
    void onCallback(const QVariantMap& values);
    void exchangeCode(const QString& code);
    void finish(const AuthResult<Result>& result);

    Config m_config;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QOAuth2AuthorizationCodeFlow> m_flow;
    QPointer<QOAuthHttpServerReplyHandler> m_replyHandler;
    Callback m_done;
    QString m_expectedState;
    QString m_codeVerifier;
    QString m_nonce;
    QString m_redirectUri;
};
