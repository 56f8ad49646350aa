#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

// One strict JSON helper for every decoder of the program: a required key that is
// missing or of the wrong type is a decode error; unknown keys are ignored.
namespace Json {

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Parses bytes that must hold a JSON object / array at the top level.
QJsonObject parseObject(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);
// Parses any JSON value (top-level scalars included).
QJsonValue parseValue(const QByteArray& bytes);

// Required members: missing, null or of another type throw DecodeError.
QString requireString(const QJsonObject& object, const QString& key);
bool requireBool(const QJsonObject& object, const QString& key);
qint64 requireInteger(const QJsonObject& object, const QString& key);
double requireDouble(const QJsonObject& object, const QString& key);
QJsonObject requireObject(const QJsonObject& object, const QString& key);
QJsonArray requireArray(const QJsonObject& object, const QString& key);

// Optional members: missing or null give no value; present with another type throws.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key);

// Element conversions for arrays.
QJsonObject asObject(const QJsonValue& value, const QString& context);
QString asString(const QJsonValue& value, const QString& context);

// Writes `document` pretty-printed to `path` atomically (the old file stays whole until the
// new one is complete). Returns an empty string on success, else the reason of the failure.
QString writePrettyAtomically(const QString& path, const QJsonDocument& document);
// Same for bytes already serialised.
QString writeAtomically(const QString& path, const QByteArray& bytes);

} // namespace Json
