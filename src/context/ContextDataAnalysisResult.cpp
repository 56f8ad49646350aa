#include "context/ContextDataAnalysisResult.h"

#include "core/Json.h"

namespace ContextDataTypeInfo {

QString rawValue(ContextDataType type)
{
    switch (type) {
    case ContextDataType::none: return QStringLiteral("none");
    case ContextDataType::text: return QStringLiteral("text");
    case ContextDataType::code: return QStringLiteral("code");
    case ContextDataType::image: return QStringLiteral("image");
    }
    return QStringLiteral("none");
}

std::optional<ContextDataType> fromRawValue(const QString& raw)
{
    for (ContextDataType type : {ContextDataType::none, ContextDataType::text, ContextDataType::code,
                                 ContextDataType::image}) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

} // namespace ContextDataTypeInfo

ContextDataAnalysisResult ContextDataAnalysisResult::fromJson(const QJsonObject& object)
{
    const QString typeText = Json::requireString(object, QStringLiteral("type"));
    const auto type = ContextDataTypeInfo::fromRawValue(typeText);
    if (!type)
        throw Json::DecodeError(
            QStringLiteral("Cannot initialize ContextDataType from invalid String value %1").arg(typeText));
    ContextDataAnalysisResult result;
    result.type = *type;
    result.canGenerateCode = Json::requireBool(object, QStringLiteral("canGenerateCode"));
    return result;
}

QJsonObject ContextDataAnalysisResult::toJson() const
{
    return QJsonObject{
        {QStringLiteral("type"), ContextDataTypeInfo::rawValue(type)},
        {QStringLiteral("canGenerateCode"), canGenerateCode},
    };
}
