/*
 * Decodes and encodes launcher menu entries against the backend's JSON keys and answers questions
 * about an entry's attached prompt template. toJson writes optional keys only when set and never
 * the template, so a decoded entry encodes back without it. Identity goes by id text under Unicode
 * canonical equivalence, and the parameter queries read only promptTemplate, so they give false
 * until one is attached.
 */
#include "data/LauncherMenu.h"

#include "core/Json.h"

#include <QJsonArray>

namespace {

QStringList stringList(const QJsonArray& array, const QString& key)
{
    QStringList result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        result.append(Json::asString(array.at(i), QStringLiteral("%1[%2]").arg(key).arg(i)));
    return result;
}

QStringList requireStringList(const QJsonObject& object, const QString& key)
{
    return stringList(Json::requireArray(object, key), key);
}

// Texts compare as Unicode text: canonically equivalent spellings are equal.
bool sameText(const QString& a, const QString& b)
{
    // The plain comparison runs first so identical texts skip normalising; otherwise both go to
    // form C, so "é" as one code point equals "e" followed by a combining accent.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Namespace of the UUIDs derived from entry ids that are not UUIDs themselves.
const QUuid menuIdNamespace = QUuid::fromString(QLatin1String("6f0b7e5c-3c0a-4d35-9a8e-0c4d1f2a9b71"));

} // namespace

LauncherMenu LauncherMenu::fromJson(const QJsonObject& object)
{
    LauncherMenu menu;
    menu.id = Json::requireString(object, QStringLiteral("id"));
    menu.seq = Json::requireInteger(object, QStringLiteral("seq"));
    menu.title = Json::requireString(object, QStringLiteral("title"));
    menu.group = Json::requireString(object, QStringLiteral("group"));
    menu.groupSeq = Json::requireInteger(object, QStringLiteral("group_seq"));
    menu.groupAvailableOnDataTypes = requireStringList(object, QStringLiteral("group_available_on_data_types"));
    menu.templateId = Json::requireString(object, QStringLiteral("template_id"));
    menu.isMenuParamRequired = Json::optionalBool(object, QStringLiteral("is_menu_param_required"));
    menu.subMenuParamName = Json::optionalString(object, QStringLiteral("sub_menu_param_name"));
    // sub_menus may be absent, which leaves subMenus unset rather than an empty list.
    if (const auto subMenus = Json::optionalArray(object, QStringLiteral("sub_menus")))
        menu.subMenus = stringList(*subMenus, QStringLiteral("sub_menus"));
    menu.icon = Json::requireString(object, QStringLiteral("icon"));
    menu.iconType = Json::requireString(object, QStringLiteral("icon_type"));
    menu.iconBg = Json::requireString(object, QStringLiteral("icon_bg"));
    menu.availableOnDataTypes = requireStringList(object, QStringLiteral("available_on_data_types"));
    return menu;
}

QJsonObject LauncherMenu::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("seq"), seq},
        {QStringLiteral("title"), title},
        {QStringLiteral("group"), group},
        {QStringLiteral("group_seq"), groupSeq},
        {QStringLiteral("group_available_on_data_types"), QJsonArray::fromStringList(groupAvailableOnDataTypes)},
        {QStringLiteral("template_id"), templateId},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("icon_type"), iconType},
        {QStringLiteral("icon_bg"), iconBg},
        {QStringLiteral("available_on_data_types"), QJsonArray::fromStringList(availableOnDataTypes)},
    };
    if (isMenuParamRequired)
        object.insert(QStringLiteral("is_menu_param_required"), *isMenuParamRequired);
    if (subMenuParamName)
        object.insert(QStringLiteral("sub_menu_param_name"), *subMenuParamName);
    if (subMenus)
        object.insert(QStringLiteral("sub_menus"), QJsonArray::fromStringList(*subMenus));
    return object;
}

QUuid LauncherMenu::uuid() const
{
    const QUuid parsed = QUuid::fromString(id);
    // A parsable id is kept as it is; any other text gets a name-based version 5 UUID in the fixed
    // namespace, the same for the same text on every run.
    if (!parsed.isNull())
        return parsed;
    return QUuid::createUuidV5(menuIdNamespace, id);
}

bool LauncherMenu::hasConfigurableParams() const
{
    if (!promptTemplate || promptTemplate->params.isEmpty())
        return false;
    // Two or more parameters always leave something to set; with exactly one, the result below is
    // false only when the sub-menu fills it (parameter "lang" with subMenuParamName "lang") and
    // true otherwise.
    if (promptTemplate->params.size() >= 2)
        return true;
    // With a single parameter the sub-menu may already supply it.
    return !(subMenuParamName && sameText(*subMenuParamName, promptTemplate->params.first().name));
}

bool LauncherMenu::hasRequiredParams() const
{
    if (!promptTemplate)
        return false;
    // True at the first parameter marked required; an empty parameter list gives false.
    for (const Param& param : promptTemplate->params) {
        if (param.required)
            return true;
    }
    return false;
}

bool LauncherMenu::operator==(const LauncherMenu& other) const
{
    // Only ids are compared, so entries that differ in title or template but share an id count as
    // equal.
    return sameText(id, other.id);
}
