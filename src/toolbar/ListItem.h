#pragma once

#include <QString>
#include <QVariant>

// One element of a FlexibleListView. Owners map their own records onto it: `id` is the
// textual form of the record's identity (a UUID's string, a title, a model's id), `title`
// what the row shows and the button of a pop-up list takes, and `value` the record itself,
// handed back to the owner on a choice.
struct ListItem {
    QString id;
    QString title;
    QVariant value;

    // Identity and text; the carried record does not take part.
    bool operator==(const ListItem& other) const { return id == other.id && title == other.title; }

    template <typename T>
    T as() const
    {
        return value.value<T>();
    }
};
