#pragma once

#include "api/ServerAPIError.h"

#include <QNetworkReply>
#include <QString>
#include <optional>
#include <variant>

// The failure of a backend request, as its callers receive it: the transport's own error
// (no answer at all), an answer that could not be decoded, or an error the server reported.
class APIError {
public:
    enum class Kind { transport, decoding, server };

    // No HTTP answer: connection refused, TLS failure, time-out, cancellation.
    static APIError transport(QNetworkReply::NetworkError error, const QString& description);
    // The body was not the expected JSON (`detail` says what was wrong).
    static APIError decoding(const QString& detail);
    static APIError server(ServerAPIError error);

    Kind kind() const { return m_kind; }
    bool isServerError() const { return m_kind == Kind::server; }
    // Set only for Kind::server.
    const std::optional<ServerAPIError>& serverError() const { return m_server; }
    // Set only for Kind::transport (NoError otherwise).
    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    // Transport: the transport's description. Decoding: a fixed sentence with the detail.
    // Server: the server's message, or the empty text.
    QString localizedDescription() const;
    // The decoder's detail (Kind::decoding), else empty.
    const QString& detail() const { return m_detail; }

private:
    APIError() = default;
    Kind m_kind = Kind::transport;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    QString m_detail;
    std::optional<ServerAPIError> m_server;
};

// Either a value or the APIError that stopped it.
template <typename T>
class APIResult {
public:
    static APIResult success(T value) { return APIResult(std::move(value)); }
    static APIResult failure(APIError error) { return APIResult(std::move(error)); }

    bool isSuccess() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    const APIError& error() const { return std::get<APIError>(m_value); }

private:
    explicit APIResult(T value) : m_value(std::move(value)) {}
    explicit APIResult(APIError error) : m_value(std::move(error)) {}
    std::variant<T, APIError> m_value;
};
