#pragma once

#include "data/PromptTemplate.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One entry of the backend's launcher menu list.
struct LauncherMenu {
    QString id;                       // a UUID in text form
    qint64 seq = 0;                   // position within the group
    QString title;                    // row title and command name
    QString group;                    // group name; equal names form one group
    qint64 groupSeq = 0;              // position of the group (taken from its first entry)
    QStringList groupAvailableOnDataTypes;
    QString templateId;               // the prompt template the entry runs
    std::optional<PromptTemplate> promptTemplate; // attached on load; never in JSON ("template")
    std::optional<bool> isMenuParamRequired;
    std::optional<QString> subMenuParamName; // the template parameter the sub-menu fills
    std::optional<QStringList> subMenus;     // the values the sub-menu offers
    QString icon;
    QString iconType;                 // "asset" for an image of the app; anything else is a symbol
    QString iconBg;                   // colour name behind the icon
    QStringList availableOnDataTypes; // "none", "text", "code", "image"

    // The 14 keys of the backend; required keys must be present with their type, optional
    // ones may be absent or null. Throws Json::DecodeError.
    static LauncherMenu fromJson(const QJsonObject& object);
    // Optional fields only when present; the template never.
    QJsonObject toJson() const;

    // The row identity: `id` parsed as a UUID. An id that is no UUID gets a stable UUID
    // derived from its text, so every entry still has a row and a scroll target.
    QUuid uuid() const;

    // Whether the configuration page has something for the user to set.
    bool hasConfigurableParams() const;
    // Whether the template has a parameter that must be given before running.
    bool hasRequiredParams() const;

    // Entries are the same entry when their ids are (canonically equivalent texts match).
    bool operator==(const LauncherMenu& other) const;
};

Q_DECLARE_METATYPE(LauncherMenu)
