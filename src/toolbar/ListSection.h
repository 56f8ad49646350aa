#pragma once

#include "toolbar/ListItem.h"

#include <QList>
#include <QString>

// A titled group of list elements, in display order.
struct ListSection {
    QString id;
    QString title;
    QList<ListItem> items;
};
