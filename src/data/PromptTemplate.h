#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One parameter a template's instruction can be configured with.
struct Param {
    QUuid id = QUuid::createUuid();     // new on every decode; never read or written
    QString name;                       // key in a command's arguments and in "Requirements"
    QString type;                       // "string" or "bool"
    std::optional<QString> defaultValue; // used when the user gives none; "__Name__" is a placeholder
    bool required = false;              // must be filled before the command can run
    std::optional<QStringList> enums;   // choices of a "string" parameter

    // "name", "type" (strings) and "required" (boolean) are required; "default_value" and
    // "enums" may be absent or null. Throws Json::DecodeError.
    static Param fromJson(const QJsonObject& object);
    // Optional keys are written only when present; the id is not written.
    QJsonObject toJson() const;
};

// A prompt template supplied by the backend. Told apart by `id`.
struct PromptTemplate {
    // The templates the program asks for by name.
    enum class ID { explain, summarize, translate, proofread, translate_and_replace, analyze_context_data };
    static QString rawValue(ID id);
    // Exactly one of the six raw values (case-sensitive); anything else gives no value.
    static std::optional<ID> idFromRawValue(const QString& raw);

    QString id;
    std::optional<QString> system;      // system message text
    std::optional<QString> instruction; // user instruction placed before the context data
    bool requireRespondingLanguage = false;
    std::optional<QString> dataShowText;  // carried and cached unchanged
    bool canUseDataAsOnlyParameter = false; // carried and cached unchanged
    QList<Param> params;

    // The built-in template used when no backend template applies. Not part of the cached
    // list and never written to disk.
    static const PromptTemplate& defaultTemplate();

    // The parameters that have a default value, in list order.
    QList<Param> paramsWithDefaultValue() const;

    // "id" is a required string. "require_responding_language" never fails the record (any
    // value but a boolean gives false); "can_use_data_as_only_parameter" gives false when
    // absent or null and fails when of another type; "params" absent or null gives an empty
    // list and fails when one element fails. Throws Json::DecodeError.
    static PromptTemplate fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(PromptTemplate)
