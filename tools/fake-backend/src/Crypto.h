#pragma once

// Small helpers for tokens: random ids, base64url, SHA-256 and HS256 JSON web tokens.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace fakebackend::crypto {

QByteArray randomBytes(int count);
QString randomToken(int bytes = 32);  // base64url, no padding
QString randomUuid();                 // lower-case canonical form
QByteArray base64Url(const QByteArray &bytes);
std::optional<QByteArray> fromBase64Url(const QByteArray &text);
QByteArray sha256(const QByteArray &bytes);
QString sha256Hex(const QByteArray &bytes);

QString signHs256(const QJsonObject &payload, const QByteArray &secret);
// The payload of a token signed with `secret` (signature and header checked), or none.
std::optional<QJsonObject> verifyHs256(const QString &token, const QByteArray &secret);

}  // namespace fakebackend::crypto
