/*
 * Converts MenuItem to and from ListItem; the value carries the whole item, or one is rebuilt from
 * title and id.
 */
#include "toolbar/MenuItem.h"

ListItem MenuItem::listItem() const
{
    return {id.toString(QUuid::WithoutBraces).toUpper(), title, QVariant::fromValue(*this)};
}

MenuItem MenuItem::fromListItem(const ListItem& item)
{
    if (item.value.canConvert<MenuItem>())
        return item.as<MenuItem>();
    MenuItem made(item.title);
    made.id = QUuid::fromString(item.id);
    return made;
}
