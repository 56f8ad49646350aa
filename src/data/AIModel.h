#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One language model the backend lets the user choose.
struct AIModel {
    QString provider; // groups the models; "OpenAI" is preferred for the default model
    QString series;   // model family; carried and cached
    QString model;    // identifier sent to the gateway; settings keep the default model by it
    QString name;     // display name
    QString icon;     // URL of the icon image
    QString level;    // "basic" or "advanced"

    // provider + "_" + model. Two models of one provider with the same `model` share an id.
    QString id() const { return provider + QLatin1Char('_') + model; }

    // All six keys are required strings; anything else throws Json::DecodeError.
    static AIModel fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const AIModel&) const = default;
};

size_t qHash(const AIModel& model, size_t seed = 0) noexcept;

// The models of one provider, as one section of the model pickers.
struct AIProvider {
    QUuid id;                // new each time the list is grouped
    QString title;           // the provider name shared by its models
    QList<AIModel> models;   // display order
};

Q_DECLARE_METATYPE(AIModel)
