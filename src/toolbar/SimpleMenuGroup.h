#pragma once

#include "toolbar/ListSection.h"
#include "toolbar/SimpleMenuItem.h"

#include <QList>

// A group of simple menu entries; its title is its identity.
struct SimpleMenuGroup {
    QString title;
    QList<SimpleMenuItem> items;

    ListSection listSection() const
    {
        ListSection section{title, title, {}};
        for (const SimpleMenuItem& item : items)
            section.items << item.listItem();
        return section;
    }
};
