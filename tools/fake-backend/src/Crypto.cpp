/*
 * Token helpers for the fake backend: random bytes, tokens and UUIDs from the system generator,
 * unpadded base64url in both directions, SHA-256, and compact HS256 JSON web tokens. signHs256 and
 * verifyHs256 build and check the signature the same way, over the two encoded parts joined by a
 * dot, so a token verifies only with the secret it was signed with.
 */
#include "Crypto.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>

namespace fakebackend::crypto {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(rng->bounded(256));
    return bytes;
}

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(const QByteArray &text)
{
    // AbortOnBase64DecodingErrors makes a stray character fail the whole decode instead of being
    // skipped, so a damaged token part is rejected here rather than decoded into other bytes.
    auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Base64url of n bytes gives about 4n/3 characters: 18 bytes (144 bits) become exactly 24
// characters, and 24 bytes become 32, with no padding to drop.
QString randomToken(int bytes) { return QString::fromLatin1(base64Url(randomBytes(bytes))); }

QString randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString sha256Hex(const QByteArray &bytes) { return QString::fromLatin1(sha256(bytes).toHex()); }

QString signHs256(const QJsonObject &payload, const QByteArray &secret)
{
    // The header is fixed, so every token made here names HS256, which verifyHs256 requires.
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + body;
    const QByteArray mac =
        QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + base64Url(mac));
}

std::optional<QJsonObject> verifyHs256(const QString &token, const QByteArray &secret)
{
    // Any count of dots other than two, including none, gives a part count other than three and is
    // refused before any decoding.
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto header = fromBase64Url(parts[0]);
    const auto body = fromBase64Url(parts[1]);
    const auto signature = fromBase64Url(parts[2]);
    if (!header || !body || !signature)
        return std::nullopt;
    const QJsonObject headerObject = QJsonDocument::fromJson(*header).object();
    if (headerObject.value("alg").toString() != "HS256")
        return std::nullopt;
    // The MAC is recomputed over the first two parts exactly as received, not re-encoded, which
    // matches the input signHs256 built.
    const QByteArray expected = QMessageAuthenticationCode::hash(
        parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256);
    // A SHA-256 MAC is 32 bytes; checking the length first keeps the loop below inside the
    // signature's bounds.
    if (expected.size() != signature->size())
        return std::nullopt;
    // Constant-time compare: habits of token checks should not differ in test code.
    unsigned char diff = 0;
    for (int i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ (*signature)[i]);
    if (diff != 0)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

}  // namespace fakebackend::crypto
