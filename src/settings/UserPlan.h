#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// The signed-in user's plan and usage, as the backend's plan answer carries it. Each record's
// keys follow the backend exactly (camel case here, snake case in Subscription and Price).
// A required key that is missing or null, or any value of the wrong JSON type, throws
// Json::DecodeError from fromJson; optional fields are left out by toJson when absent.

// One pair of counters: consumption, or a product's limits (-1 queries: limit not shown).
struct ModelUsage {
    qint64 queries = 0;
    qint64 tokens = 0;

    static ModelUsage fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const ModelUsage&) const = default;
};

struct Quota {
    bool isFreePlan = false;
    ModelUsage basicModel;
    ModelUsage advancedModel;

    static Quota fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const Quota&) const = default;
};

struct Product {
    QString id;
    QString name;
    std::optional<QString> image;
    bool active = false;
    QMap<QString, QString> metadata;
    QString description;
    bool mostPopular = false;
    QStringList features;
    Quota quota;

    static Product fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const Product&) const = default;
};

struct Price {
    QString id;
    QString type;
    bool active = false;
    QString currency;
    QString interval;
    std::optional<QString> metadata; // a single text here, unlike the other records' maps
    std::optional<QString> description;
    qint64 unitAmount = 0;
    qint64 intervalCount = 0;
    qint64 trialPeriodDays = 0;

    static Price fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const Price&) const = default;
};

struct Subscription {
    QString id;
    QString userId;
    QString status;
    QMap<QString, QString> metadata;
    QString priceId;
    qint64 quantity = 0;
    bool cancelAtPeriodEnd = false;
    // Times as the backend sent them; never parsed.
    QString created;
    QString currentPeriodStart;
    QString currentPeriodEnd;
    std::optional<QString> endedAt;
    std::optional<QString> cancelAt;
    std::optional<QString> canceledAt;
    std::optional<QString> trialStart;
    std::optional<QString> trialEnd;

    static Subscription fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const Subscription&) const = default;
};

struct UserPlan {
    std::optional<Subscription> subscription;
    std::optional<Price> prices; // one object in spite of the plural key
    Product product;
    bool isFreePlan = true;
    ModelUsage basicModelUsage;
    ModelUsage advancedModelUsage;

    static UserPlan fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const UserPlan&) const = default;
};

Q_DECLARE_METATYPE(UserPlan)
