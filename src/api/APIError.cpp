/*
 * Three factories build an APIError, each setting the kind and only that kind's fields;
 * localizedDescription turns the error into text according to its kind.
 */
#include "api/APIError.h"

APIError APIError::transport(QNetworkReply::NetworkError error, const QString& description)
{
    APIError result;
    result.m_kind = Kind::transport;
    result.m_networkError = error;
    result.m_detail = description;
    return result;
}

APIError APIError::decoding(const QString& detail)
{
    APIError result;
    result.m_kind = Kind::decoding;
    result.m_detail = detail;
    return result;
}

APIError APIError::server(ServerAPIError error)
{
    APIError result;
    result.m_kind = Kind::server;
    result.m_server = std::move(error);
    return result;
}

QString APIError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::transport:
        return m_detail;
    case Kind::decoding:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format. (%1)").arg(m_detail);
    case Kind::server:
        // A server error without a message, or with one absent or null in the envelope, yields the
        // empty text rather than a generated description.
        return m_server && m_server->message ? *m_server->message : QString();
    }
    return {};
}
