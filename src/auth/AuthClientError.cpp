/*
 * Turns an AuthClientError into its two texts: localizedDescription for the user and description
 * for the log, each chosen by the error's kind.
 */
#include "auth/AuthClientError.h"

QString AuthClientError::localizedDescription() const
{
    // Kinds without detail get fixed texts; the five listed below fall through to their message,
    // or to the generic text when it is empty.
    switch (m_kind) {
    case Kind::missingExpClaim: return QStringLiteral("Missing expiration claim in the access token.");
    case Kind::malformedJWT: return QStringLiteral("A malformed JWT received.");
    case Kind::missingURL: return QStringLiteral("Missing URL.");
    case Kind::invalidRedirectScheme: return QStringLiteral("Invalid redirect scheme.");
    case Kind::sessionMissing: return QStringLiteral("Auth session missing.");
    case Kind::api:
    case Kind::network:
    case Kind::decoding:
    case Kind::google:
    case Kind::authError:
        break;
    }
    if (!m_message.isEmpty())
        return m_message;
    return QStringLiteral("The operation couldn’t be completed.");
}

QString AuthClientError::description() const
{
    switch (m_kind) {
    case Kind::api:
        // The code falls back to "unknown" when empty, e.g. api(message: "Invalid login
        // credentials", errorCode: unknown, status: 400).
        return QStringLiteral("api(message: \"%1\", errorCode: %2, status: %3)")
            .arg(m_message, m_errorCode.isEmpty() ? QStringLiteral("unknown") : m_errorCode)
            .arg(m_httpStatus);
    case Kind::missingExpClaim: return QStringLiteral("missingExpClaim");
    case Kind::malformedJWT: return QStringLiteral("malformedJWT");
    case Kind::missingURL: return QStringLiteral("missingURL");
    case Kind::invalidRedirectScheme: return QStringLiteral("invalidRedirectScheme");
    case Kind::sessionMissing: return QStringLiteral("sessionMissing");
    case Kind::network: return QStringLiteral("network(\"%1\")").arg(m_message);
    case Kind::decoding: return QStringLiteral("decoding(\"%1\")").arg(m_message);
    case Kind::google: return QStringLiteral("google(\"%1\")").arg(m_message);
    case Kind::authError: return QStringLiteral("AuthError(message: \"%1\")").arg(m_message);
    }
    // Reached only for a value outside the enum.
    return m_message;
}
