#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

// What the backend says a context text is.
enum class ContextDataType { none, text, code, image };

namespace ContextDataTypeInfo {
// "none", "text", "code" or "image".
QString rawValue(ContextDataType type);
// Exactly one of the four raw values (case-sensitive); anything else gives no value.
std::optional<ContextDataType> fromRawValue(const QString& raw);
} // namespace ContextDataTypeInfo

// The backend's classification of a context text (the `data` of its analysis answer).
// Unlike the other backend objects its keys are camel case.
struct ContextDataAnalysisResult {
    ContextDataType type = ContextDataType::none;
    bool canGenerateCode = false;

    // "type" (one of the four raw values) and "canGenerateCode" (a boolean) are both
    // required; anything else throws Json::DecodeError.
    static ContextDataAnalysisResult fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const ContextDataAnalysisResult&) const = default;
};

Q_DECLARE_METATYPE(ContextDataAnalysisResult)
