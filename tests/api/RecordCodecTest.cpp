// The records the backend sends: what each accepts, what it refuses, and that writing a
// decoded record and reading it back loses nothing.
#include "core/Json.h"
#include "context/ContextDataAnalysisResult.h"
#include "data/PromptTemplate.h"
#include "settings/UserPlan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

namespace {

// Parses literal JSON text into an object, so each case can be written as it would arrive.
QJsonObject object(const char* json)
{
    return Json::parseObject(QByteArray(json));
}

// Only a literal true sets requireRespondingLanguage. Null, the string "true", 1 and an empty
// object all read as false without an exception, unlike the data-only flag checked next.
TEST(PromptTemplateCodec, RespondingLanguageFlagNeverFailsTheTemplate)
{
    const struct {
        const char* json;
        bool expected;
    } cases[] = {
        {R"({"id": "a"})", false},
        {R"({"id": "a", "require_responding_language": null})", false},
        {R"({"id": "a", "require_responding_language": "true"})", false},
        {R"({"id": "a", "require_responding_language": 1})", false},
        {R"({"id": "a", "require_responding_language": {}})", false},
        {R"({"id": "a", "require_responding_language": true})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PromptTemplate::fromJson(object(c.json)).requireRespondingLanguage, c.expected);
    }
}

// canUseDataAsOnlyParameter is stricter: absent or null reads as false, but a present value of
// another type, even 0 or the string "true", throws Json::DecodeError.
TEST(PromptTemplateCodec, DataOnlyFlagFailsOnlyWhenPresentWithAnotherType)
{
    EXPECT_FALSE(PromptTemplate::fromJson(object(R"({"id": "a"})")).canUseDataAsOnlyParameter);
    EXPECT_FALSE(PromptTemplate::fromJson(object(R"({"id": "a", "can_use_data_as_only_parameter": null})")).canUseDataAsOnlyParameter);
    EXPECT_TRUE(PromptTemplate::fromJson(object(R"({"id": "a", "can_use_data_as_only_parameter": true})")).canUseDataAsOnlyParameter);
    EXPECT_THROW(PromptTemplate::fromJson(object(R"({"id": "a", "can_use_data_as_only_parameter": "true"})")), Json::DecodeError);
    EXPECT_THROW(PromptTemplate::fromJson(object(R"({"id": "a", "can_use_data_as_only_parameter": 0})")), Json::DecodeError);
}

// Absent or null optionals decode as nothing, and their keys are left out on write. params is
// always written, as an empty array when there are none, and both flags are always written, false
// by default.
TEST(PromptTemplateCodec, AbsentOptionalsStayAbsentAndParamsAreAlwaysWritten)
{
    // The second body has null params and a top-level enums number, and both are read as if they
    // were absent.
    for (const char* json : {R"({"id": "a"})", R"({"id": "a", "params": null, "system": null, "enums": 3})"}) {
        SCOPED_TRACE(json);
        const PromptTemplate t = PromptTemplate::fromJson(object(json));
        EXPECT_TRUE(t.params.isEmpty());
        EXPECT_FALSE(t.system || t.instruction || t.dataShowText);
        const QJsonObject written = t.toJson();
        EXPECT_EQ(written.value(QStringLiteral("params")), QJsonValue(QJsonArray{}));
        EXPECT_FALSE(written.contains(QStringLiteral("system")));
        EXPECT_FALSE(written.contains(QStringLiteral("instruction")));
        EXPECT_FALSE(written.contains(QStringLiteral("data_show_text")));
        EXPECT_EQ(written.value(QStringLiteral("require_responding_language")), QJsonValue(false));
        EXPECT_EQ(written.value(QStringLiteral("can_use_data_as_only_parameter")), QJsonValue(false));
    }
}

// Writing with toJson and reading back gives the same JSON, and the unknown vendor key is not
// written. Each decode gives every parameter a new id, different between decodes and between
// parameters. Because both templates still write equal JSON, the id is not part of what toJson
// writes.
TEST(PromptTemplateCodec, ParametersRoundTripWithFreshIdsAndUnknownKeysDropped)
{
    const QJsonObject source = object(R"({"id": "translate", "system": "S", "instruction": "I", "data_show_text": "D",
        "require_responding_language": true, "can_use_data_as_only_parameter": true, "vendor": 1,
        "params": [{"name": "Language", "type": "string", "default_value": "__Language__", "required": true,
                    "enums": ["English", "French"], "hint": "x"},
                   {"name": "Formal", "type": "bool", "required": false}]})");
    const PromptTemplate first = PromptTemplate::fromJson(source);
    const PromptTemplate second = PromptTemplate::fromJson(first.toJson());
    ASSERT_EQ(second.params.size(), 2);
    EXPECT_EQ(first.toJson(), second.toJson());
    EXPECT_FALSE(first.toJson().contains(QStringLiteral("vendor")));
    EXPECT_NE(first.params[0].id, second.params[0].id);
    EXPECT_NE(first.params[0].id, first.params[1].id);

    const QJsonObject formal = second.params[1].toJson();
    // A parameter without default_value, enums or hint is written without those keys, not with
    // nulls.
    EXPECT_FALSE(formal.contains(QStringLiteral("default_value")));
    EXPECT_FALSE(formal.contains(QStringLiteral("enums")));
    EXPECT_FALSE(formal.contains(QStringLiteral("hint")));
    // Only Language has a default value, so it is the only parameter returned.
    ASSERT_EQ(second.paramsWithDefaultValue().size(), 1);
    EXPECT_EQ(second.paramsWithDefaultValue().first().name, QStringLiteral("Language"));
}

// idFromRawValue matches exactly: a capitalised name is no ID, and text that is not among the IDs
// gives nullopt. The values of defaultTemplate, its system text included, are compared verbatim,
// so any change to them must be made here as well.
TEST(PromptTemplateCodec, IdsAskedForByNameAndTheDefaultTemplate)
{
    EXPECT_EQ(PromptTemplate::idFromRawValue(QStringLiteral("translate_and_replace")), PromptTemplate::ID::translate_and_replace);
    EXPECT_EQ(PromptTemplate::idFromRawValue(QStringLiteral("Explain")), std::nullopt);
    EXPECT_EQ(PromptTemplate::idFromRawValue(QStringLiteral("generate_code")), std::nullopt);
    const PromptTemplate& fallback = PromptTemplate::defaultTemplate();
    EXPECT_EQ(fallback.id, QStringLiteral("defaultTemplate"));
    EXPECT_EQ(fallback.system, QStringLiteral("You are an helpful asistant."));
    EXPECT_FALSE(fallback.instruction || fallback.requireRespondingLanguage || fallback.canUseDataAsOnlyParameter);
    EXPECT_TRUE(fallback.params.isEmpty());
}

// Each ContextDataType survives toJson followed by fromJson. A missing key, a null type or an
// empty type text throws Json::DecodeError instead of yielding a default.
TEST(ContextDataAnalysisResultCodec, RoundTripsEveryTypeAndRefusesOthers)
{
    for (ContextDataType type : {ContextDataType::none, ContextDataType::text, ContextDataType::code, ContextDataType::image}) {
        const ContextDataAnalysisResult result{type, type == ContextDataType::code};
        EXPECT_EQ(ContextDataAnalysisResult::fromJson(result.toJson()), result);
    }
    EXPECT_THROW(ContextDataAnalysisResult::fromJson(object(R"({"type": "text"})")), Json::DecodeError);
    EXPECT_THROW(ContextDataAnalysisResult::fromJson(object(R"({"canGenerateCode": true})")), Json::DecodeError);
    EXPECT_THROW(ContextDataAnalysisResult::fromJson(object(R"({"type": null, "canGenerateCode": true})")), Json::DecodeError);
    EXPECT_THROW(ContextDataAnalysisResult::fromJson(object(R"({"type": "", "canGenerateCode": true})")), Json::DecodeError);
}

// Reads one named plan from plans.json in the directory that FAKE_BACKEND_FIXTURES names at build
// time. A failed open is recorded as a failure but does not stop the read, and a missing name
// yields an empty object.
QJsonObject fixturePlan(const char* which)
{
    QFile file(QStringLiteral(FAKE_BACKEND_FIXTURES "/plans.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return Json::parseObject(file.readAll()).value(QLatin1String(which)).toObject();
}

// Both fixture plans must decode, and writing and reading back each one must give an equal plan.
// The pro plan is not free and carries a subscription.
TEST(UserPlanCodec, FixturePlansDecodeAndRoundTrip)
{
    for (const char* which : {"free", "pro"}) {
        SCOPED_TRACE(which);
        const UserPlan plan = UserPlan::fromJson(fixturePlan(which));
        EXPECT_EQ(UserPlan::fromJson(plan.toJson()), plan);
    }
    const UserPlan pro = UserPlan::fromJson(fixturePlan("pro"));
    EXPECT_FALSE(pro.isFreePlan);
    EXPECT_TRUE(pro.subscription.has_value());
}

// Null subscription and prices decode as absent and are left out on write, and the unknown
// unlisted key is dropped.
TEST(UserPlanCodec, OptionalRecordsAndTheirKeys)
{
    QJsonObject plan = fixturePlan("pro");
    ASSERT_TRUE(plan.contains(QStringLiteral("subscription")));
    plan.insert(QStringLiteral("subscription"), QJsonValue::Null);
    plan.insert(QStringLiteral("prices"), QJsonValue::Null);
    plan.insert(QStringLiteral("unlisted"), 1);
    const UserPlan decoded = UserPlan::fromJson(plan);
    EXPECT_FALSE(decoded.subscription || decoded.prices);
    const QJsonObject written = decoded.toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("subscription")));
    EXPECT_FALSE(written.contains(QStringLiteral("prices")));
    EXPECT_FALSE(written.contains(QStringLiteral("unlisted")));

    QJsonObject limits = fixturePlan("free");
    QJsonObject product = limits.value(QStringLiteral("product")).toObject();
    QJsonObject quota = product.value(QStringLiteral("quota")).toObject();
    // Queries of -1 with tokens of 0 are accepted, and queries is kept as -1. A product without
    // image decodes with no image and writes none.
    quota.insert(QStringLiteral("basicModel"), QJsonObject{{QStringLiteral("queries"), -1}, {QStringLiteral("tokens"), 0}});
    // QJsonObject values are copies, so each edited level must be put back into its parent,
    // innermost first, or the change is lost.
    product.insert(QStringLiteral("quota"), quota);
    product.remove(QStringLiteral("image"));
    limits.insert(QStringLiteral("product"), product);
    const UserPlan unlimited = UserPlan::fromJson(limits);
    EXPECT_EQ(unlimited.product.quota.basicModel.queries, -1);
    EXPECT_FALSE(unlimited.product.image.has_value());
    EXPECT_FALSE(unlimited.toJson().value(QStringLiteral("product")).toObject().contains(QStringLiteral("image")));
}

// Each case is the pro plan with one change, and every case must throw Json::DecodeError rather
// than return a partial plan: prices must not be an array, description and user_id are required,
// features and subscription metadata take no numbers, and usage queries take no fraction.
TEST(UserPlanCodec, BrokenPlansFailWhole)
{
    const QJsonObject pro = fixturePlan("pro");
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject copy = pro;
        copy.insert(key, value);
        return copy;
    };
    // Changes one key of the product and puts the product back, with QJsonValue::Undefined marking
    // the key for removal.
    const auto productWith = [&](const QString& key, const QJsonValue& value) {
        QJsonObject product = pro.value(QStringLiteral("product")).toObject();
        if (value.isUndefined())
            product.remove(key);
        else
            product.insert(key, value);
        return with(QStringLiteral("product"), product);
    };
    // The pro price object is both the lone item of the prices-as-array case and the base for the
    // case whose metadata is an object.
    const QJsonObject price = pro.value(QStringLiteral("prices")).toObject();
    QJsonObject priceWithMapMetadata = price;
    priceWithMapMetadata.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("a"), QStringLiteral("b")}});
    QJsonObject subscriptionWithoutUser = pro.value(QStringLiteral("subscription")).toObject();
    subscriptionWithoutUser.remove(QStringLiteral("user_id"));
    QJsonObject subscriptionWithNumberMetadata = pro.value(QStringLiteral("subscription")).toObject();
    subscriptionWithNumberMetadata.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("seats"), 3}});

    const struct {
        const char* name;
        QJsonObject plan;
    } cases[] = {
        {"prices as array", with(QStringLiteral("prices"), QJsonArray{price})},
        {"price metadata as map", with(QStringLiteral("prices"), priceWithMapMetadata)},
        {"product without description", productWith(QStringLiteral("description"), QJsonValue::Undefined)},
        {"features with a number", productWith(QStringLiteral("features"), QJsonArray{QStringLiteral("a"), 2})},
        {"product null", with(QStringLiteral("product"), QJsonValue::Null)},
        {"isFreePlan as string", with(QStringLiteral("isFreePlan"), QStringLiteral("false"))},
        {"usage with fractional queries", with(QStringLiteral("basicModelUsage"),
                                                QJsonObject{{QStringLiteral("queries"), 1.5}, {QStringLiteral("tokens"), 0}})},
        {"subscription without user_id", with(QStringLiteral("subscription"), subscriptionWithoutUser)},
        {"subscription metadata with a number", with(QStringLiteral("subscription"), subscriptionWithNumberMetadata)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(UserPlan::fromJson(c.plan), Json::DecodeError);
    }
}

} // namespace
