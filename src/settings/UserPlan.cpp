/*
 * Converts the backend's plan records to and from JSON, field by field, through the Json helpers.
 * Each nested record decodes through its own fromJson, so a bad key deep in a product or
 * subscription stops the whole UserPlan decode. toJson writes the same key names that fromJson
 * reads. The helpers in the anonymous namespace handle the string maps, string lists and optional
 * strings that several records share.
 */
#include "settings/UserPlan.h"

#include "core/Json.h"

#include <QJsonArray>

namespace {

// Every value in the map must be a string; its error path is the key, a dot and the entry, for
// example "metadata.plan". An empty object gives an empty map.
QMap<QString, QString> requireStringMap(const QJsonObject& object, const QString& key)
{
    const QJsonObject map = Json::requireObject(object, key);
    QMap<QString, QString> result;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        result.insert(it.key(), Json::asString(it.value(), key + QLatin1Char('.') + it.key()));
    return result;
}

QJsonObject stringMapToJson(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Errors name the element by its index, for example "features[2]".
QStringList requireStringList(const QJsonObject& object, const QString& key)
{
    const QJsonArray array = Json::requireArray(object, key);
    QStringList result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        result.append(Json::asString(array.at(i), QStringLiteral("%1[%2]").arg(key).arg(i)));
    return result;
}

// An absent value leaves the key out entirely rather than writing null.
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

ModelUsage ModelUsage::fromJson(const QJsonObject& object)
{
    ModelUsage usage;
    usage.queries = Json::requireInteger(object, QStringLiteral("queries"));
    usage.tokens = Json::requireInteger(object, QStringLiteral("tokens"));
    return usage;
}

QJsonObject ModelUsage::toJson() const
{
    return {{QStringLiteral("queries"), queries}, {QStringLiteral("tokens"), tokens}};
}

Quota Quota::fromJson(const QJsonObject& object)
{
    Quota quota;
    quota.isFreePlan = Json::requireBool(object, QStringLiteral("isFreePlan"));
    quota.basicModel = ModelUsage::fromJson(Json::requireObject(object, QStringLiteral("basicModel")));
    quota.advancedModel = ModelUsage::fromJson(Json::requireObject(object, QStringLiteral("advancedModel")));
    return quota;
}

QJsonObject Quota::toJson() const
{
    return {
        {QStringLiteral("isFreePlan"), isFreePlan},
        {QStringLiteral("basicModel"), basicModel.toJson()},
        {QStringLiteral("advancedModel"), advancedModel.toJson()},
    };
}

Product Product::fromJson(const QJsonObject& object)
{
    Product product;
    product.id = Json::requireString(object, QStringLiteral("id"));
    product.name = Json::requireString(object, QStringLiteral("name"));
    // image may be absent, unlike every other Product key.
    product.image = Json::optionalString(object, QStringLiteral("image"));
    product.active = Json::requireBool(object, QStringLiteral("active"));
    product.metadata = requireStringMap(object, QStringLiteral("metadata"));
    product.description = Json::requireString(object, QStringLiteral("description"));
    product.mostPopular = Json::requireBool(object, QStringLiteral("mostPopular"));
    product.features = requireStringList(object, QStringLiteral("features"));
    // Product limits use the same Quota and ModelUsage shapes as the plan's consumption counters.
    product.quota = Quota::fromJson(Json::requireObject(object, QStringLiteral("quota")));
    return product;
}

QJsonObject Product::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("active"), active},
        {QStringLiteral("metadata"), stringMapToJson(metadata)},
        {QStringLiteral("description"), description},
        {QStringLiteral("mostPopular"), mostPopular},
        {QStringLiteral("features"), QJsonArray::fromStringList(features)},
        {QStringLiteral("quota"), quota.toJson()},
    };
    // The initializer list holds only the required keys, so image is added after it only when
    // present.
    insertIfPresent(object, QStringLiteral("image"), image);
    return object;
}

Price Price::fromJson(const QJsonObject& object)
{
    Price price;
    price.id = Json::requireString(object, QStringLiteral("id"));
    price.type = Json::requireString(object, QStringLiteral("type"));
    price.active = Json::requireBool(object, QStringLiteral("active"));
    price.currency = Json::requireString(object, QStringLiteral("currency"));
    price.interval = Json::requireString(object, QStringLiteral("interval"));
    // Here metadata is read as one optional string, not through requireStringMap as in Product and
    // Subscription.
    price.metadata = Json::optionalString(object, QStringLiteral("metadata"));
    price.description = Json::optionalString(object, QStringLiteral("description"));
    // The keys from here on use snake case, unlike the camel-case names of the fields.
    price.unitAmount = Json::requireInteger(object, QStringLiteral("unit_amount"));
    price.intervalCount = Json::requireInteger(object, QStringLiteral("interval_count"));
    price.trialPeriodDays = Json::requireInteger(object, QStringLiteral("trial_period_days"));
    return price;
}

QJsonObject Price::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("type"), type},
        {QStringLiteral("active"), active},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("interval"), interval},
        {QStringLiteral("unit_amount"), unitAmount},
        {QStringLiteral("interval_count"), intervalCount},
        {QStringLiteral("trial_period_days"), trialPeriodDays},
    };
    insertIfPresent(object, QStringLiteral("metadata"), metadata);
    insertIfPresent(object, QStringLiteral("description"), description);
    return object;
}

Subscription Subscription::fromJson(const QJsonObject& object)
{
    Subscription s;
    s.id = Json::requireString(object, QStringLiteral("id"));
    s.userId = Json::requireString(object, QStringLiteral("user_id"));
    s.status = Json::requireString(object, QStringLiteral("status"));
    s.metadata = requireStringMap(object, QStringLiteral("metadata"));
    s.priceId = Json::requireString(object, QStringLiteral("price_id"));
    s.quantity = Json::requireInteger(object, QStringLiteral("quantity"));
    s.cancelAtPeriodEnd = Json::requireBool(object, QStringLiteral("cancel_at_period_end"));
    // The three period times are required; the five after them are optional.
    s.created = Json::requireString(object, QStringLiteral("created"));
    s.currentPeriodStart = Json::requireString(object, QStringLiteral("current_period_start"));
    s.currentPeriodEnd = Json::requireString(object, QStringLiteral("current_period_end"));
    s.endedAt = Json::optionalString(object, QStringLiteral("ended_at"));
    s.cancelAt = Json::optionalString(object, QStringLiteral("cancel_at"));
    s.canceledAt = Json::optionalString(object, QStringLiteral("canceled_at"));
    s.trialStart = Json::optionalString(object, QStringLiteral("trial_start"));
    s.trialEnd = Json::optionalString(object, QStringLiteral("trial_end"));
    return s;
}

QJsonObject Subscription::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("status"), status},
        {QStringLiteral("metadata"), stringMapToJson(metadata)},
        {QStringLiteral("price_id"), priceId},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("cancel_at_period_end"), cancelAtPeriodEnd},
        {QStringLiteral("created"), created},
        {QStringLiteral("current_period_start"), currentPeriodStart},
        {QStringLiteral("current_period_end"), currentPeriodEnd},
    };
    insertIfPresent(object, QStringLiteral("ended_at"), endedAt);
    insertIfPresent(object, QStringLiteral("cancel_at"), cancelAt);
    insertIfPresent(object, QStringLiteral("canceled_at"), canceledAt);
    insertIfPresent(object, QStringLiteral("trial_start"), trialStart);
    insertIfPresent(object, QStringLiteral("trial_end"), trialEnd);
    return object;
}

UserPlan UserPlan::fromJson(const QJsonObject& object)
{
    UserPlan plan;
    // A missing subscription or prices object leaves that field empty instead of failing.
    if (const auto subscription = Json::optionalObject(object, QStringLiteral("subscription")))
        plan.subscription = Subscription::fromJson(*subscription);
    if (const auto prices = Json::optionalObject(object, QStringLiteral("prices")))
        plan.prices = Price::fromJson(*prices);
    // The product and both usage objects are required, so a plan answer without them throws.
    plan.product = Product::fromJson(Json::requireObject(object, QStringLiteral("product")));
    // The field defaults to true, but that default only holds for a plan built directly, since
    // decoding always reads the key.
    plan.isFreePlan = Json::requireBool(object, QStringLiteral("isFreePlan"));
    plan.basicModelUsage = ModelUsage::fromJson(Json::requireObject(object, QStringLiteral("basicModelUsage")));
    plan.advancedModelUsage = ModelUsage::fromJson(Json::requireObject(object, QStringLiteral("advancedModelUsage")));
    return plan;
}

QJsonObject UserPlan::toJson() const
{
    QJsonObject object{
        {QStringLiteral("product"), product.toJson()},
        {QStringLiteral("isFreePlan"), isFreePlan},
        {QStringLiteral("basicModelUsage"), basicModelUsage.toJson()},
        {QStringLiteral("advancedModelUsage"), advancedModelUsage.toJson()},
    };
    // The optional records are added after the required ones and left out when empty.
    if (subscription)
        object.insert(QStringLiteral("subscription"), subscription->toJson());
    if (prices)
        object.insert(QStringLiteral("prices"), prices->toJson());
    return object;
}
