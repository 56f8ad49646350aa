#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// A failure of the hosted-auth client or of the Google sign-in. Its texts never carry a
// token, a password, a key or a header: they are made for logs and for the sign-in view.
class AuthClientError {
public:
    enum class Kind {
        api,                   // the service answered with an error (message, code, status)
        missingExpClaim,       // an access token without an expiry
        malformedJWT,          // a token that is not a well-formed JWT
        missingURL,            // no service URL configured
        invalidRedirectScheme, // the sign-in redirect did not come back to us
        sessionMissing,        // no session to refresh, sign out or return
        network,               // no answer from the service (down, refused, timed out)
        decoding,              // an answer that is not what the protocol promises
        google,                // the Google sign-in failed before the ID-token grant
        authError,             // the authentication service's own error ("No idToken")
    };

    AuthClientError() = default;
    AuthClientError(Kind kind, QString message, QString errorCode = {}, int httpStatus = 0)
        : m_kind(kind), m_message(std::move(message)), m_errorCode(std::move(errorCode)), m_httpStatus(httpStatus)
    {
    }

    static AuthClientError sessionMissing() { return {Kind::sessionMissing, {}}; }
    // The service's `AuthError` with its one field.
    static AuthClientError authError(const QString& message) { return {Kind::authError, message}; }

    Kind kind() const { return m_kind; }
    // The detail text: the service's message, the reason of a transport failure, ...
    const QString& message() const { return m_message; }
    // The service's machine-readable code ("invalid_credentials"); empty when it sent none.
    const QString& errorCode() const { return m_errorCode; }
    int httpStatus() const { return m_httpStatus; }

    // The text shown to the user: the message of errors that carry one, else a fixed text.
    QString localizedDescription() const;
    // The text written to the log: the kind with its fields.
    QString description() const;

    friend bool operator==(const AuthClientError&, const AuthClientError&) = default;

private:
    Kind m_kind = Kind::api;
    QString m_message;
    QString m_errorCode;
    int m_httpStatus = 0;
};

// A value or the failure that replaced it.
template <typename T>
class AuthResult {
public:
    AuthResult(T value) : m_value(std::move(value)) {}
    AuthResult(AuthClientError error) : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    const AuthClientError& error() const { return std::get<AuthClientError>(m_value); }

private:
    std::variant<T, AuthClientError> m_value;
};
