/*
 * Describes each backend endpoint as a case plus its payload, and derives the request parts from
 * it: path, method, JSON body, headers and full URL. Factories store a rating and text only for
 * the two POST cases, and task() serialises them into a compact body. headers() reads the bearer
 * token on every call from a process-wide provider function installed through
 * setAccessTokenProvider, so a request built later picks up a changed session.
 */
#include "api/QuorbelService.h"

#include "core/Constants.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::function<QString()>& accessTokenProvider()
{
    // A function-local static, created on first use; while no provider is installed, accessToken
    // returns the empty text.
    static std::function<QString()> provider;
    return provider;
}

} // namespace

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
        // For example, rating 4 and content "Nice" give {"content":"Nice","rating":4}, since
        // QJsonObject keeps its keys sorted.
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
    const QString token = accessToken();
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
    // setPath replaces the base URL's whole path rather than appending to it.
    url.setPath(path());
    return url;
}

void QuorbelService::setAccessTokenProvider(std::function<QString()> provider)
{
    accessTokenProvider() = std::move(provider);
}

QString QuorbelService::accessToken()
{
    const auto& provider = accessTokenProvider();
    return provider ? provider() : QString();
}
