#pragma once

#include "toolbar/ListItem.h"

#include <QString>
#include <QUuid>

// One choice of a command's sub-menu. Every item gets a new identity, so two items made from
// the same text are two different items.
struct MenuItem {
    QUuid id = QUuid::createUuid();
    QString title;

    MenuItem() = default;
    explicit MenuItem(QString text)
        : title(std::move(text))
    {
    }
    bool operator==(const MenuItem& other) const { return id == other.id && title == other.title; }

    // The list element: the id's uppercase hyphenated text, the title, and the item.
    ListItem listItem() const;
    static MenuItem fromListItem(const ListItem& item);
};

Q_DECLARE_METATYPE(MenuItem)
