#include "api/QuorbelService.h"

#include "BuildConfig.h"
#include "core/Constants.h"
#include "core/Env.h"
#include "core/Log.h"
#include "auth/AuthService.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::function<QString()>& accessTokenSource()
{
    static std::function<QString()> source;
    return source;
}

QString currentAccessToken()
{
    if (const auto& source = accessTokenSource())
        return source();
    const auto& session = AuthService::shared().session();
    return session ? session->accessToken : QString();
}

#ifdef QUORBEL_ENV_TEST
// Tests run several fake backends at once, each on a free port.
int testBackendPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QUORBEL_BACKEND_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : 3000;
}
#endif

} // namespace

QUrl baseURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    if (EnvInfo::current() == Env::test) {
        url.setHost(QStringLiteral("127.0.0.1"));
#ifdef QUORBEL_ENV_TEST
        url.setPort(testBackendPort());
#else
        url.setPort(3000);
#endif
    } else {
        url.setHost(QString::fromUtf8(build_config::webHost));
    }
    return url;
}

QString authAnonKey()
{
    const char* key = EnvInfo::current() == Env::test ? build_config::supabaseAnonKeyTest
                                                      : build_config::supabaseAnonKey;
    const QString value = QString::fromUtf8(key);
    if (value.isEmpty()) {
        // The key is a build input; a build without it cannot talk to the auth service.
        QLOG_ERROR(EnvInfo::current() == Env::test
                       ? QStringLiteral("The build carries no supabase_ANON_KEY_test")
                       : QStringLiteral("The build carries no supabase_ANON_KEY"));
    }
    return value;
}

QuorbelService QuorbelService::sendFeedback(double rating, const QString& content)
{
    QuorbelService service(Case::sendFeedback);
    service.m_rating = rating;
    service.m_text = content;
    return service;
}

QuorbelService QuorbelService::analyzeContextData(const QString& text)
{
    QuorbelService service(Case::analyzeContextData);
    service.m_text = text;
    return service;
}

QuorbelService QuorbelService::promptTemplates() { return QuorbelService(Case::promptTemplates); }
QuorbelService QuorbelService::aiModels() { return QuorbelService(Case::aiModels); }
QuorbelService QuorbelService::launcherMenus() { return QuorbelService(Case::launcherMenus); }
QuorbelService QuorbelService::userPlan() { return QuorbelService(Case::userPlan); }

QString QuorbelService::path() const
{
    switch (m_case) {
    case Case::sendFeedback: return QStringLiteral("/api/v1/feedbacks");
    case Case::analyzeContextData: return QStringLiteral("/api/v1/ai/analyze-context-data");
    case Case::promptTemplates: return QStringLiteral("/api/v1/ai/prompt-templates");
    case Case::aiModels: return QStringLiteral("/api/v1/ai/models");
    case Case::launcherMenus: return QStringLiteral("/api/v1/menus");
    case Case::userPlan: return QStringLiteral("/api/v1/user-plan");
    }
    return {};
}

QByteArray QuorbelService::method() const
{
    switch (m_case) {
    case Case::sendFeedback:
    case Case::analyzeContextData:
        return QByteArrayLiteral("POST");
    default:
        return QByteArrayLiteral("GET");
    }
}

std::optional<QByteArray> QuorbelService::task() const
{
    switch (m_case) {
    case Case::sendFeedback:
        return QJsonDocument(QJsonObject{{QStringLiteral("rating"), m_rating}, {QStringLiteral("content"), m_text}})
            .toJson(QJsonDocument::Compact);
    case Case::analyzeContextData:
        return QJsonDocument(QJsonObject{{QStringLiteral("text"), m_text}}).toJson(QJsonDocument::Compact);
    default:
        return std::nullopt;
    }
}

QMap<QByteArray, QByteArray> QuorbelService::headers() const
{
    const QString token = currentAccessToken();
    return {
        {QByteArrayLiteral("Content-type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Authorization"), token.isEmpty() ? QByteArray() : "Bearer " + token.toUtf8()},
        {QByteArrayLiteral("X-App-Version"), appVersion().toUtf8()},
        {QByteArrayLiteral("X-App-Build"), appBuild().toUtf8()},
    };
}

QUrl QuorbelService::url() const
{
    QUrl url = baseURL();
    url.setPath(path());
    return url;
}

void QuorbelService::setAccessTokenSourceForTesting(std::function<QString()> source)
{
    accessTokenSource() = std::move(source);
}
