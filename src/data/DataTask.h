#pragma once

#include <QObject>
#include <QPointer>

class QTimer;

// Refreshes the backend's lists now and then every hour.
class DataTask : public QObject {
    Q_OBJECT
public:
    static DataTask& shared();

    // Runs one refresh now and schedules one every `intervalMs` (3600 s by default).
    // A running schedule is replaced, never doubled.
    void start();
    void setIntervalMs(int intervalMs) { m_intervalMs = intervalMs; }
    bool isStarted() const;
    int performCount() const { return m_performCount; }
    void performTask();

Q_SIGNALS:
    void taskPerformed();

private:
    DataTask() = default;
    QPointer<QTimer> m_timer;
    int m_intervalMs = 3600 * 1000;
    int m_performCount = 0;
};
