#pragma once

// Notes the moment a panel's window is exposed (mapped and drawable), for the desktop
// benchmarks. Installed on the panel widget: a hidden panel may give its native window up, so
// each showing has a new one to watch.

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <optional>

class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QElapsedTimer& clock) : m_clock(clock) {}
    std::optional<qint64> exposedAt; // the clock's nanoseconds

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            if (QWindow* window = static_cast<QWidget*>(watched)->windowHandle())
                window->installEventFilter(this);
        }
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !exposedAt)
            exposedAt = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& m_clock;
};
