#pragma once

#include <QObject>
#include <QPointer>

class QTimer;

// Keeps the backend's lists current: refreshes them when the services start and then every
// hour for as long as the process runs. The only caller of the lists' remote update.
class DataTask : public QObject {
    Q_OBJECT
public:
    static DataTask& shared();

    // Runs one refresh now and schedules one every `intervalMs` (3600 s by default) from
    // this moment. A running schedule is replaced, never doubled.
    void start();
    // The interval of schedules started from now on (tests shorten it).
    void setIntervalMs(int intervalMs) { m_intervalMs = intervalMs; }
    int intervalMs() const { return m_intervalMs; }
    bool isStarted() const;
    // Runs started so far.
    int performCount() const { return m_performCount; }

    // One refresh run: the models on their own; the templates, and only after they succeed,
    // the menus (which attach the fresh templates when they reload).
    void performTask();

Q_SIGNALS:
    // A run has started (its requests are out).
    void taskPerformed();
    // The templates-and-menus part of a run has ended; the models' outcome is not part of it.
    void runFinished(bool succeeded);

private:
    DataTask() = default;
    QPointer<QTimer> m_timer;
    int m_intervalMs = 3600 * 1000;
    int m_performCount = 0;
};
