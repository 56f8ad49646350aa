#pragma once

#include <QKeySequence>
#include <QString>

// A menu item's key equivalent: one character plus modifier flags (program's key model).
struct MenuKeyEquivalent {
    QString key;
    quint64 modifiers = 0;
    bool operator==(const MenuKeyEquivalent&) const = default;
    // The same for a Qt menu: Command → Ctrl, Control → Meta (Super), Option → Alt.
    QKeySequence keySequence() const;
};
