/*
 * Turns the auth service's token answers, and sessions read back from the keyring, into
 * AuthSession values, and writes them back out in the same layout. decode reads the fields with
 * the Json helpers and turns their exceptions into `decoding` errors. It then rejects empty tokens
 * and checks that the access token parses as a JWT whose payload has a numeric "exp". encode
 * writes every field, including "expires_at", so a stored session decodes to the same expiry
 * whatever `now` is.
 */
#include "auth/AuthSession.h"

#include "core/Json.h"

#include <QJsonDocument>

namespace {

// The claims of a JWT, or the reason it is not one. The signature is the service's
// business: the client only needs the shape and the expiry.
AuthResult<QJsonObject> jwtClaims(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    // The access token must split into exactly three parts, and the header and payload must not be
    // empty; the signature part is not checked at all.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return AuthClientError(AuthClientError::Kind::malformedJWT, {});
    // The payload is base64url, and any bad character aborts decoding instead of being skipped, so
    // the result is empty and the token is rejected.
    const auto payload = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return AuthClientError(AuthClientError::Kind::malformedJWT, {});
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return AuthClientError(AuthClientError::Kind::malformedJWT, {});
    return document.object();
}

} // namespace

AuthResult<AuthSession> AuthSession::decode(const QJsonObject& object, double now)
{
    AuthSession session;
    try {
        session.accessToken = Json::requireString(object, QStringLiteral("access_token"));
        session.tokenType = Json::requireString(object, QStringLiteral("token_type"));
        session.expiresIn = Json::requireDouble(object, QStringLiteral("expires_in"));
        session.refreshToken = Json::requireString(object, QStringLiteral("refresh_token"));
        const QJsonObject user = Json::requireObject(object, QStringLiteral("user"));
        session.user.id = Json::requireString(user, QStringLiteral("id"));
        session.user.email = Json::optionalString(user, QStringLiteral("email"));
        session.user.userMetadata = Json::optionalObject(user, QStringLiteral("user_metadata")).value_or(QJsonObject());
        session.user.appMetadata = Json::optionalObject(user, QStringLiteral("app_metadata")).value_or(QJsonObject());
        const auto expiresAt = Json::optionalDouble(object, QStringLiteral("expires_at"));
        // Without "expires_at", the expiry is counted from `now`: with now 1000 and expires_in
        // 3600, expiresAt becomes 4600.
        session.expiresAt = expiresAt ? *expiresAt : now + session.expiresIn;
    } catch (const Json::DecodeError& error) {
        // The decode error names keys and types only, never values.
        return AuthClientError(AuthClientError::Kind::decoding, error.message());
    }
    // The checks run in order: missing or mistyped fields first, then empty tokens, then the JWT
    // shape, then the "exp" claim. The first failure decides the error kind.
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return AuthClientError(AuthClientError::Kind::decoding, QStringLiteral("The session carries an empty token"));
    const auto claims = jwtClaims(session.accessToken);
    if (!claims.ok())
        return claims.error();
    // A missing "exp" reads as undefined, not as a number, so it fails the same way as a
    // non-numeric one. Its value is never compared with expiresAt.
    if (!claims.value().value(QStringLiteral("exp")).isDouble())
        return AuthClientError(AuthClientError::Kind::missingExpClaim, {});
    return session;
}

AuthResult<AuthSession> AuthSession::decode(const QByteArray& json, double now)
{
    try {
        // Text that is not a JSON object fails in parseObject and is reported as `decoding`, like
        // a missing field.
        return decode(Json::parseObject(json), now);
    } catch (const Json::DecodeError& error) {
        return AuthClientError(AuthClientError::Kind::decoding, error.message());
    }
}

QJsonObject AuthSession::encode() const
{
    QJsonObject userObject{{QStringLiteral("id"), user.id},
                           {QStringLiteral("user_metadata"), user.userMetadata},
                           {QStringLiteral("app_metadata"), user.appMetadata}};
    // The "email" key is written only when there is one, so decode's optionalString reads it back
    // as none.
    if (user.email)
        userObject.insert(QStringLiteral("email"), *user.email);
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("token_type"), tokenType},
                       {QStringLiteral("expires_in"), expiresIn},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("user"), userObject}};
}

QByteArray AuthSession::toJson() const
{
    return QJsonDocument(encode()).toJson(QJsonDocument::Compact);
}
