#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The authentication service: holds the signed-in session and keeps it fresh.
class AuthService : public QObject {
    Q_OBJECT
public:
    struct Session {
        QString accessToken;
        QString refreshToken;
        QDateTime expiresAt;
        QString userEmail;
        bool operator==(const Session&) const = default;
    };

    static AuthService& shared();

    const std::optional<Session>& session() const { return m_session; }
    bool isSignedIn() const { return m_session.has_value(); }

    // The launch check: `onSuccess` runs at once when the stored session still has at
    // least 30 s to run; otherwise the user is asked to sign in and `onSuccess` runs
    // after a successful sign-in.
    void setup(std::function<void()> onSuccess);
    // Refreshes the stored session; failures are logged.
    void refreshSession();

    int setupCount() const { return m_setupCount; }
    int refreshCount() const { return m_refreshCount; }

Q_SIGNALS:
    void sessionChanged();
    void signInRequested();

private:
    AuthService() = default;
    std::optional<Session> m_session;
    std::function<void()> m_onSignIn;
    int m_setupCount = 0;
    int m_refreshCount = 0;
};
