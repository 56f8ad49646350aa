/*
 * Turns bytes into Qt JSON values and reads typed members out of objects, throwing DecodeError
 * whenever the data does not fit, with a message naming the key and the type found. All parsing
 * goes through one helper that reports the parser's message and offset. Required members pass
 * through a lookup that rejects missing and null keys. Optional members pass through one that maps
 * both to no value, and each typed reader then checks the value's type. Writes go through
 * QSaveFile and report failure as a message string, which is empty on success.
 */
#include "core/Json.h"

#include <QJsonParseError>
#include <QSaveFile>

namespace Json {

DecodeError::DecodeError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

QJsonDocument parseDocument(const QByteArray& bytes)
{
    // Value-initialised so error holds NoError unless the parser sets it.
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(QStringLiteral("The data is not valid JSON: %1 at offset %2")
                              .arg(error.errorString())
                              .arg(error.offset));
    return document;
}

// Names a value's type for error messages; Undefined is what a lookup of an absent key yields,
// hence "missing".
const char* typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: return "missing";
    }
    // Reached only for a type value outside the listed ones.
    return "unknown";
}

[[noreturn]] void typeMismatch(const QString& key, const char* expected, const QJsonValue& value)
{
    throw DecodeError(QStringLiteral("Expected %1 for key \"%2\" but found %3")
                          .arg(QLatin1String(expected), key, QLatin1String(typeName(value))));
}

[[noreturn]] void keyNotFound(const QString& key)
{
    throw DecodeError(QStringLiteral("No value associated with key \"%1\"").arg(key));
}

// Null is an error here with its own message, distinct from a missing key, while optional treats
// it as absent.
QJsonValue required(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        keyNotFound(key);
    if (it->isNull())
        throw DecodeError(QStringLiteral("Expected a value for key \"%1\" but found null").arg(key));
    return *it;
}

// Returns the value as found; its type is left for the caller to check.
std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

qint64 toInteger(const QString& key, const QJsonValue& value)
{
    // Qt keeps integers that fit exactly and converts the others from their double only when
    // the result is exact and in range (2^63 is not); a value that converts gives the same
    // result whatever the fallback, one that does not gives each fallback back.
    if (value.isDouble()) {
        // For 3.0 both fallbacks give 3, so it is accepted; for 3.5 they give 0 and 1, so it is
        // rejected. A string or boolean fails isDouble and goes straight to the mismatch.
        const qint64 converted = value.toInteger(0);
        if (converted == value.toInteger(1))
            return converted;
    }
    // typeMismatch is [[noreturn]], so the function needs no return after it.
    typeMismatch(key, "an integer", value);
}

} // namespace

QJsonObject parseObject(const QByteArray& bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    // A valid array or scalar at the top level is a decode error here, not an empty object.
    if (!document.isObject())
        throw DecodeError(QStringLiteral("Expected a JSON object at the top level"));
    return document.object();
}

QJsonArray parseArray(const QByteArray& bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    if (!document.isArray())
        throw DecodeError(QStringLiteral("Expected a JSON array at the top level"));
    return document.array();
}

QJsonValue parseValue(const QByteArray& bytes)
{
    // Wrap so that top-level scalars parse too.
    const QJsonDocument document = parseDocument(QByteArray("[") + bytes + QByteArray("]"));
    const QJsonArray array = document.array();
    if (array.size() != 1)
        throw DecodeError(QStringLiteral("The data is not a single JSON value"));
    return array.first();
}

QString requireString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        typeMismatch(key, "a string", value);
    return value.toString();
}

bool requireBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isBool())
        typeMismatch(key, "a boolean", value);
    return value.toBool();
}

qint64 requireInteger(const QJsonObject& object, const QString& key)
{
    // Any JSON number that converts exactly is accepted, so 7.0 reads as 7.
    return toInteger(key, required(object, key));
}

double requireDouble(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isDouble())
        typeMismatch(key, "a number", value);
    return value.toDouble();
}

QJsonObject requireObject(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isObject())
        typeMismatch(key, "an object", value);
    return value.toObject();
}

QJsonArray requireArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        typeMismatch(key, "an array", value);
    return value.toArray();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const auto value = optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        typeMismatch(key, "a string", *value);
    return value->toString();
}

std::optional<bool> optionalBool(const QJsonObject& object, const QString& key)
{
    const auto value = optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        typeMismatch(key, "a boolean", *value);
    return value->toBool();
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key)
{
    const auto value = optional(object, key);
    if (!value)
        return std::nullopt;
    // Presence is decided before the integer check, so null gives no value while 1.5 throws.
    return toInteger(key, *value);
}

std::optional<double> optionalDouble(const QJsonObject& object, const QString& key)
{
    const auto value = optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        typeMismatch(key, "a number", *value);
    return value->toDouble();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key)
{
    const auto value = optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        typeMismatch(key, "an object", *value);
    return value->toObject();
}

std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key)
{
    const auto value = optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        typeMismatch(key, "an array", *value);
    return value->toArray();
}

QJsonObject asObject(const QJsonValue& value, const QString& context)
{
    // The context text takes the key's place in the error message.
    if (!value.isObject())
        typeMismatch(context, "an object", value);
    return value.toObject();
}

QString asString(const QJsonValue& value, const QString& context)
{
    if (!value.isString())
        typeMismatch(context, "a string", value);
    return value.toString();
}

QString writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failure at any
    // step leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as failure; the reason is taken before cancelWriting abandons the
    // temporary file.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // Commit can still fail, for example when the rename cannot be done, and that reason is
    // returned too.
    if (!file.commit())
        return file.errorString();
    return {};
}

QString writePrettyAtomically(const QString& path, const QJsonDocument& document)
{
    return writeAtomically(path, document.toJson(QJsonDocument::Indented));
}

} // namespace Json
