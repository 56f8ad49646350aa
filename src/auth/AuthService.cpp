#include "auth/AuthService.h"

#include "app/Log.h"

AuthService& AuthService::shared()
{
    static AuthService* service = new AuthService;
    return *service;
}

void AuthService::setup(std::function<void()> onSuccess)
{
    ++m_setupCount;
    if (m_session && QDateTime::currentDateTimeUtc().secsTo(m_session->expiresAt) >= 30) {
        if (onSuccess)
            onSuccess();
        return;
    }
    m_onSignIn = std::move(onSuccess);
    QLOG_INFO(QStringLiteral("No valid session: sign-in required"));
    Q_EMIT signInRequested();
}

void AuthService::refreshSession()
{
    ++m_refreshCount;
    if (!m_session) {
        QLOG_ERROR(QStringLiteral("Failed to refresh session: no stored session"));
        return;
    }
}
