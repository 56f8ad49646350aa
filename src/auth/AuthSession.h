#pragma once

#include "auth/AuthClientError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user as the hosted auth service describes it.
struct AuthUser {
    QString id;
    std::optional<QString> email;
    // Free-form data of the user ("name", "avatar_url", ...), as the service sent it.
    QJsonObject userMetadata;
    QJsonObject appMetadata;

    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// A session of the hosted auth service: the bearer token for every backend and gateway
// request, the refresh token that renews it, and when the access token expires.
struct AuthSession {
    QString accessToken;
    QString tokenType;
    double expiresIn = 0;
    // Expiry of the access token, seconds since 1970.
    double expiresAt = 0;
    QString refreshToken;
    AuthUser user;

    friend bool operator==(const AuthSession&, const AuthSession&) = default;

    // Reads a token answer (or a stored session). Required: "access_token", "token_type",
    // "expires_in", "refresh_token" and "user" with its "id"; "expires_at" defaults to
    // `now` + "expires_in". The access token must be a JWT carrying an "exp" claim.
    // Fails with `decoding`, `malformedJWT` or `missingExpClaim`.
    static AuthResult<AuthSession> decode(const QJsonObject& object, double now);
    static AuthResult<AuthSession> decode(const QByteArray& json, double now);
    // The same layout, for the keyring.
    QJsonObject encode() const;
    QByteArray toJson() const;
};
