#pragma once

// A left-button drag as a user makes it: press, move with the button held, release, with the
// pointer's global positions (which QTest's mouse helpers leave out of moves).

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

inline void dragWithLeftButton(QWidget* target, QPoint from, QPoint by)
{
    const QPoint global = target->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // Moves and the release arrive where the pointer is on screen, whatever the window did.
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = global + by * step / 4;
        QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    const QPoint end = global + by;
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(end), end, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
