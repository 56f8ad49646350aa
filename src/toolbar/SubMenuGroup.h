#pragma once

#include "toolbar/ListSection.h"
#include "toolbar/MenuItem.h"

#include <QList>
#include <QUuid>

// A titled group of sub-menu choices.
struct SubMenuGroup {
    QUuid id = QUuid::createUuid();
    QString title;
    QList<MenuItem> items;

    ListSection listSection() const;
};
