/*
 * Maps server error codes to and from the text the backend sends. rawValue gives each code's text,
 * with the empty text for other; allCodes lists every code, and codeFromRawValue searches that
 * list in order for the first code whose text equals the input.
 */
#include "api/ServerAPIError.h"

#include <QList>

QString ServerAPIError::rawValue(Code code)
{
    switch (code) {
    case Code::unknown: return QStringLiteral("unknown");
    case Code::loginRequired: return QStringLiteral("login_required");
    case Code::invalidParam: return QStringLiteral("invalid_param");
    case Code::providerNotFound: return QStringLiteral("provider_not_found");
    case Code::modelNotFound: return QStringLiteral("model_not_found");
    case Code::modelNotSupport: return QStringLiteral("model_not_support");
    case Code::apikeyNotFound: return QStringLiteral("apikey_not_found");
    case Code::freeQuotaExceeded: return QStringLiteral("free_quota_exceeded");
    case Code::quotaExceeded: return QStringLiteral("quota_exceeded");
    case Code::usageQueryFailure: return QStringLiteral("usage_query_failure");
    case Code::advancedModelQuotaExceeded: return QStringLiteral("advanced_model_quota_exceeded");
    case Code::contentLengthLimitExceeded: return QStringLiteral("content_length_limit_exceeded");
    // Because other's text is empty, an empty or absent code from the server parses as other, the
    // same result codeOrOther gives for any unmatched text.
    case Code::other: return QString(QLatin1String(""));
    }
    return QString(QLatin1String(""));
}

QList<ServerAPIError::Code> ServerAPIError::allCodes()
{
    return {Code::unknown,         Code::loginRequired,     Code::invalidParam,
            Code::providerNotFound, Code::modelNotFound,    Code::modelNotSupport,
            Code::apikeyNotFound,   Code::freeQuotaExceeded, Code::quotaExceeded,
            Code::usageQueryFailure, Code::advancedModelQuotaExceeded, Code::contentLengthLimitExceeded,
            Code::other};
}

std::optional<ServerAPIError::Code> ServerAPIError::codeFromRawValue(const QString& raw)
{
    // A new code needs both a case in rawValue and an entry in allCodes; a code left out of the
    // list can never be parsed.
    for (Code code : allCodes()) {
        if (raw == rawValue(code))
            return code;
    }
    return std::nullopt;
}
