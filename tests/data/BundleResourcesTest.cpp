// The fallback lists shipped in the bundle are what a first launch (and every offline
// launch) runs on, so their shape is checked against what the decoders require.
#include "core/Json.h"
#include "data/RemoteData.h"
#include "data/AIModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QUuid>

namespace {

// A missing resource yields an empty array, which the callers' isEmpty assertions catch. Parsing
// is left to Json::parseArray.
QJsonArray bundled(const QString& name)
{
    QFile file(QStringLiteral(":/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Json::parseArray(file.readAll());
}

TEST(BundleResources, ModelsDecodeAndIncludeAnOpenAIBasicModel)
{
    // The two overrides are the minimum needed to reach decodeBundleResource with the AIModel
    // decoder.
    struct Models : RemoteData<AIModel> {
        QString fileName() const override { return QStringLiteral("ai_models"); }
        RemoteTarget target() const override { return RemoteTarget::aiModels; }
    };
    const auto models = Models::decodeBundleResource(QStringLiteral("ai_models"), QStringLiteral("json"));
    ASSERT_GE(models.size(), 2);
    QSet<QString> providers;
    bool hasOpenAIBasic = false;
    bool hasAdvanced = false;
    for (const AIModel& model : models) {
        providers.insert(model.provider);
        hasOpenAIBasic |= model.provider == QLatin1String("OpenAI") && model.level == QLatin1String("basic");
        hasAdvanced |= model.level == QLatin1String("advanced");
        // Only these two level strings are accepted.
        EXPECT_TRUE(model.level == QLatin1String("basic") || model.level == QLatin1String("advanced"));
    }
    EXPECT_TRUE(hasOpenAIBasic);
    EXPECT_TRUE(hasAdvanced);
    // At least two distinct providers are required, which gives grouping more than one group.
    EXPECT_GE(providers.size(), 2);
}

TEST(BundleResources, TemplatesHaveTheShapeTheDecoderRequiresAndTheIdsLookedUpByName)
{
    const QJsonArray templates = bundled(QStringLiteral("prompt_templates"));
    ASSERT_FALSE(templates.isEmpty());
    QSet<QString> ids;
    for (const QJsonValue& value : templates) {
        // The require and optional helpers throw Json::DecodeError when a required key is missing
        // or a key has the wrong type. EXPECT_NO_THROW records such a throw as a failure and moves
        // on to the next key.
        const QJsonObject object = Json::asObject(value, QStringLiteral("template"));
        // Outside EXPECT_NO_THROW, a template without a string id throws out of the test body, and
        // gtest reports that as a failure.
        const QString id = Json::requireString(object, QStringLiteral("id"));
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(ids.contains(id)) << "template ids must be unique";
        ids.insert(id);
        EXPECT_NO_THROW(Json::optionalString(object, QStringLiteral("system")));
        EXPECT_NO_THROW(Json::optionalString(object, QStringLiteral("instruction")));
        EXPECT_NO_THROW(Json::optionalString(object, QStringLiteral("data_show_text")));
        EXPECT_NO_THROW(Json::requireBool(object, QStringLiteral("require_responding_language")));
        EXPECT_NO_THROW(Json::optionalBool(object, QStringLiteral("can_use_data_as_only_parameter")));
        // A template without params is treated as having an empty list, through value_or.
        for (const QJsonValue& param : Json::optionalArray(object, QStringLiteral("params")).value_or(QJsonArray{})) {
            const QJsonObject p = Json::asObject(param, QStringLiteral("param"));
            EXPECT_NO_THROW(Json::requireString(p, QStringLiteral("name")));
            const QString type = Json::requireString(p, QStringLiteral("type"));
            EXPECT_TRUE(type == QLatin1String("string") || type == QLatin1String("bool"));
            EXPECT_NO_THROW(Json::requireBool(p, QStringLiteral("required")));
            EXPECT_NO_THROW(Json::optionalString(p, QStringLiteral("default_value")));
            for (const QJsonValue& choice : Json::optionalArray(p, QStringLiteral("enums")).value_or(QJsonArray{}))
                EXPECT_TRUE(choice.isString());
        }
    }
    // Each of these five ids must be among the bundled templates.
    for (const char* id : {"explain", "summarize", "translate", "proofread", "translate_and_replace"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
}

TEST(BundleResources, MenusHaveTheirRequiredKeysAndReferenceExistingTemplates)
{
    QSet<QString> templateIds;
    // Ids are collected with toObject and toString, without checks; the template test above checks
    // their shape.
    for (const QJsonValue& value : bundled(QStringLiteral("prompt_templates")))
        templateIds.insert(value.toObject().value(QStringLiteral("id")).toString());

    const QSet<QString> colours{"DustRed", "SunsetOrange", "CalendulaGold", "Cyan", "DaybreakBlue",
                                "PolarGreen", "GoldenPurple", "Magenta", "DarkGray"};
    const QSet<QString> dataTypes{"none", "text", "code", "image"};
    const QJsonArray menus = bundled(QStringLiteral("launcher_menus"));
    ASSERT_FALSE(menus.isEmpty());
    QSet<QString> menuIds;
    for (const QJsonValue& value : menus) {
        const QJsonObject menu = Json::asObject(value, QStringLiteral("menu"));
        const QString id = Json::requireString(menu, QStringLiteral("id"));
        SCOPED_TRACE(id.toStdString());
        // QUuid::fromString returns a null UUID for text it cannot parse, so each menu id must
        // parse as a UUID.
        EXPECT_FALSE(QUuid::fromString(id).isNull()) << "menu ids are UUIDs";
        EXPECT_FALSE(menuIds.contains(id));
        menuIds.insert(id);
        EXPECT_NO_THROW(Json::requireInteger(menu, QStringLiteral("seq")));
        EXPECT_NO_THROW(Json::requireString(menu, QStringLiteral("title")));
        EXPECT_NO_THROW(Json::requireString(menu, QStringLiteral("group")));
        EXPECT_NO_THROW(Json::requireInteger(menu, QStringLiteral("group_seq")));
        // Every menu's template_id must name a bundled template.
        EXPECT_TRUE(templateIds.contains(Json::requireString(menu, QStringLiteral("template_id"))));
        EXPECT_NO_THROW(Json::optionalBool(menu, QStringLiteral("is_menu_param_required")));
        EXPECT_NO_THROW(Json::optionalString(menu, QStringLiteral("sub_menu_param_name")));
        EXPECT_NO_THROW(Json::optionalArray(menu, QStringLiteral("sub_menus")));
        EXPECT_NO_THROW(Json::requireString(menu, QStringLiteral("icon")));
        EXPECT_NO_THROW(Json::requireString(menu, QStringLiteral("icon_type")));
        EXPECT_TRUE(colours.contains(Json::requireString(menu, QStringLiteral("icon_bg"))));
        // Both arrays are required. Each entry must be one of the four data types, and a
        // non-string entry fails the check because toString then gives none of them.
        for (const char* key : {"group_available_on_data_types", "available_on_data_types"}) {
            for (const QJsonValue& type : Json::requireArray(menu, QLatin1String(key)))
                EXPECT_TRUE(dataTypes.contains(type.toString())) << key;
        }
    }
}

} // namespace
