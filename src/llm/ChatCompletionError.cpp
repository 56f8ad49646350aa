/*
 * Reads and writes the error object of an OpenAI-compatible error response: message and type are
 * required, param and code optional. The code is taken as a backend code only when the type names
 * the backend's own errors.
 */
#include "llm/ChatCompletionError.h"

#include "core/Json.h"

#include <cmath>

namespace {

// OpenAI-compatible gateways send "code" as a string or as a number ("code": 500); either
// is kept as text, so the error and its message survive.
std::optional<QString> codeText(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("code"));
    // Anything but a number goes through the string reader.
    if (!value.isDouble())
        return Json::optionalString(object, QStringLiteral("code"));
    const double number = value.toDouble();
    // Whole numbers below 1e15 print without a fraction, e.g. 500 as "500"; other numbers keep 17
    // significant digits, e.g. 1.5 as "1.5".
    if (std::trunc(number) == number && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', 17);
}

} // namespace

ChatCompletionError ChatCompletionError::fromJson(const QJsonObject& object)
{
    ChatCompletionError error;
    error.message = Json::requireString(object, QStringLiteral("message"));
    error.type = Json::requireString(object, QStringLiteral("type"));
    error.param = Json::optionalString(object, QStringLiteral("param"));
    error.code = codeText(object);
    return error;
}

ChatCompletionError ChatCompletionError::fromErrorResponse(const QJsonObject& response)
{
    // The error object is expected under the response's "error" key.
    return fromJson(Json::requireObject(response, QStringLiteral("error")));
}

QJsonObject ChatCompletionError::toJson() const
{
    QJsonObject object{{QStringLiteral("message"), message}, {QStringLiteral("type"), type}};
    if (param)
        object.insert(QStringLiteral("param"), *param);
    if (code)
        object.insert(QStringLiteral("code"), *code);
    return object;
}

std::optional<QString> ChatCompletionError::backendCodeRawValue() const
{
    if (type != QLatin1String("quorbel"))
        return std::nullopt;
    return code;
}

std::optional<ServerAPIError::Code> ChatCompletionError::backendCode() const
{
    const std::optional<QString> raw = backendCodeRawValue();
    if (!raw)
        return std::nullopt;
    return ServerAPIError::codeOrOther(*raw);
}
