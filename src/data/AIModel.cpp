/*
 * Converts a model to and from a JSON object with six string keys, and hashes it over the same six
 * fields that the defaulted equality compares, so equal models hash alike.
 */
#include "data/AIModel.h"

#include "core/Json.h"

AIModel AIModel::fromJson(const QJsonObject& object)
{
    AIModel result;
    // Keys are read in this order, so the first missing or non-string key stops decoding before
    // the later ones are read.
    result.provider = Json::requireString(object, QStringLiteral("provider"));
    result.series = Json::requireString(object, QStringLiteral("series"));
    result.model = Json::requireString(object, QStringLiteral("model"));
    result.name = Json::requireString(object, QStringLiteral("name"));
    result.icon = Json::requireString(object, QStringLiteral("icon"));
    result.level = Json::requireString(object, QStringLiteral("level"));
    return result;
}

QJsonObject AIModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("series"), series},
        {QStringLiteral("model"), model},
        {QStringLiteral("name"), name},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("level"), level},
    };
}

size_t qHash(const AIModel& model, size_t seed) noexcept
{
    return qHashMulti(seed, model.provider, model.series, model.model, model.name, model.icon, model.level);
}
