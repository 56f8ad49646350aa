#pragma once

#include "toolbar/ListItem.h"

#include <QString>

// An entry of a simple menu. Its title is its identity: entries of one menu need distinct titles.
struct SimpleMenuItem {
    QString title;

    bool operator==(const SimpleMenuItem& other) const { return title == other.title; }
    ListItem listItem() const { return {title, title, QVariant::fromValue(title)}; }
};
