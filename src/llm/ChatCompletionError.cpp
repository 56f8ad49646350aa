#include "llm/ChatCompletionError.h"

#include "core/Json.h"

ChatCompletionError ChatCompletionError::fromJson(const QJsonObject& object)
{
    ChatCompletionError error;
    error.message = Json::requireString(object, QStringLiteral("message"));
    error.type = Json::requireString(object, QStringLiteral("type"));
    error.param = Json::optionalString(object, QStringLiteral("param"));
    error.code = Json::optionalString(object, QStringLiteral("code"));
    return error;
}

ChatCompletionError ChatCompletionError::fromErrorResponse(const QJsonObject& response)
{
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
