/*
 * Converts prompt templates and their parameters between JSON objects and structs, with one set of
 * key constants shared by decoding and encoding. fromJson reads required keys through Json helpers
 * that throw Json::DecodeError, and it reads optional keys as absent or present. toJson writes
 * optional keys only when they hold a value. The file also maps the six named template ids to
 * their raw strings and back, and it supplies a built-in default template.
 */
#include "data/PromptTemplate.h"

#include "core/Json.h"

#include <QJsonArray>

namespace {
// These key names are used by both fromJson and toJson, so renaming one changes the format in both
// directions at once.
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kDefaultValue = QStringLiteral("default_value");
const QString kRequired = QStringLiteral("required");
const QString kEnums = QStringLiteral("enums");

const QString kId = QStringLiteral("id");
const QString kSystem = QStringLiteral("system");
const QString kInstruction = QStringLiteral("instruction");
const QString kRequireRespondingLanguage = QStringLiteral("require_responding_language");
const QString kDataShowText = QStringLiteral("data_show_text");
const QString kCanUseDataAsOnlyParameter = QStringLiteral("can_use_data_as_only_parameter");
const QString kParams = QStringLiteral("params");
} // namespace

Param Param::fromJson(const QJsonObject& object)
{
    Param param;
    param.name = Json::requireString(object, kName);
    param.type = Json::requireString(object, kType);
    param.defaultValue = Json::optionalString(object, kDefaultValue);
    param.required = Json::requireBool(object, kRequired);
    // Each element must be a string; a failing element is named by its index, e.g. "enums[2]", in
    // the decode error.
    if (const auto enums = Json::optionalArray(object, kEnums)) {
        QStringList values;
        values.reserve(enums->size());
        for (qsizetype i = 0; i < enums->size(); ++i)
            values.append(Json::asString(enums->at(i), QStringLiteral("%1[%2]").arg(kEnums).arg(i)));
        param.enums = values;
    }
    return param;
}

QJsonObject Param::toJson() const
{
    // The generated id is not encoded, so decoding this object again gives the param a new id.
    QJsonObject object{{kName, name}, {kType, type}, {kRequired, required}};
    if (defaultValue)
        object.insert(kDefaultValue, *defaultValue);
    if (enums)
        object.insert(kEnums, QJsonArray::fromStringList(*enums));
    return object;
}

// The return after the switch covers values outside the enum's declared cases.
QString PromptTemplate::rawValue(ID id)
{
    switch (id) {
    case ID::explain: return QStringLiteral("explain");
    case ID::summarize: return QStringLiteral("summarize");
    case ID::translate: return QStringLiteral("translate");
    case ID::proofread: return QStringLiteral("proofread");
    case ID::translate_and_replace: return QStringLiteral("translate_and_replace");
    case ID::analyze_context_data: return QStringLiteral("analyze_context_data");
    }
    return {};
}

std::optional<PromptTemplate::ID> PromptTemplate::idFromRawValue(const QString& raw)
{
    // This searches the six cases in order through rawValue, so a new ID case must be added both
    // to rawValue's switch and to this list.
    for (ID id : {ID::explain, ID::summarize, ID::translate, ID::proofread, ID::translate_and_replace,
                  ID::analyze_context_data}) {
        if (raw == rawValue(id))
            return id;
    }
    return std::nullopt;
}

const PromptTemplate& PromptTemplate::defaultTemplate()
{
    // Built once on the first call and shared after that. Every field other than id and system
    // keeps its default: no instruction, no params, both flags false.
    static const PromptTemplate value = [] {
        PromptTemplate t;
        t.id = QStringLiteral("defaultTemplate");
        t.system = QStringLiteral("You are an helpful asistant.");
        return t;
    }();
    return value;
}

QList<Param> PromptTemplate::paramsWithDefaultValue() const
{
    QList<Param> result;
    for (const Param& param : params) {
        if (param.defaultValue)
            result.append(param);
    }
    return result;
}

PromptTemplate PromptTemplate::fromJson(const QJsonObject& object)
{
    PromptTemplate result;
    result.id = Json::requireString(object, kId);
    result.system = Json::optionalString(object, kSystem);
    result.instruction = Json::optionalString(object, kInstruction);
    result.dataShowText = Json::optionalString(object, kDataShowText);
    result.canUseDataAsOnlyParameter = Json::optionalBool(object, kCanUseDataAsOnlyParameter).value_or(false);
    if (const auto params = Json::optionalArray(object, kParams)) {
        result.params.reserve(params->size());
        // Each element must be an object, and any param that fails to decode fails the whole
        // template; errors name the element, e.g. "params[1]".
        for (qsizetype i = 0; i < params->size(); ++i)
            result.params.append(Param::fromJson(Json::asObject(params->at(i), QStringLiteral("%1[%2]").arg(kParams).arg(i))));
    }
    // Older backends left this flag out or sent it as text; it must never cost the template.
    const QJsonValue flag = object.value(kRequireRespondingLanguage);
    // Only a real JSON boolean counts: the text "true" or a missing key both give false.
    result.requireRespondingLanguage = flag.isBool() && flag.toBool();
    return result;
}

QJsonObject PromptTemplate::toJson() const
{
    QJsonArray paramArray;
    for (const Param& param : params)
        paramArray.append(param.toJson());
    // The two flags and params are always written, with params as [] when empty. Decoding that
    // output gives back the same values, because an absent or empty "params" also decodes to an
    // empty list.
    QJsonObject object{
        {kId, id},
        {kRequireRespondingLanguage, requireRespondingLanguage},
        {kCanUseDataAsOnlyParameter, canUseDataAsOnlyParameter},
        {kParams, paramArray},
    };
    if (system)
        object.insert(kSystem, *system);
    if (instruction)
        object.insert(kInstruction, *instruction);
    if (dataShowText)
        object.insert(kDataShowText, *dataShowText);
    return object;
}
