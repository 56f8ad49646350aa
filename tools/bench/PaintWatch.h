#pragma once

// Notes that a widget it is installed on was painted, for the benchmarks that time a panel or
// page until it is on screen.

#include <QEvent>
#include <QObject>

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};
