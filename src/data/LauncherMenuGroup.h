#pragma once

#include "data/LauncherMenu.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// A titled group of launcher entries as the launcher shows it. Built in memory only.
struct LauncherMenuGroup {
    QUuid id = QUuid::createUuid();   // new every time a group is built
    qint64 seq = 0;                    // groupSeq of the first entry in list order
    QString title;                     // the entries' group name
    QStringList availableOnDataTypes;  // groupAvailableOnDataTypes of that first entry
    QList<LauncherMenu> items;         // ascending seq
};
