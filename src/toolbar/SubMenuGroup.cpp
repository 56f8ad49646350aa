/*
 * Builds a list section keyed by the group's brace-free, upper-cased UUID and titled by its title.
 */
#include "toolbar/SubMenuGroup.h"

ListSection SubMenuGroup::listSection() const
{
    ListSection section{id.toString(QUuid::WithoutBraces).toUpper(), title, {}};
    for (const MenuItem& item : items)
        section.items << item.listItem();
    return section;
}
