#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>

// The longest the main loop went without a turn while it was watched: a timer due every few
// milliseconds measures the time since its last turn. For tests that the main thread keeps
// serving while something else (another application, the window manager) keeps it waiting: a
// main thread held up stands still for about the whole wait. A busy machine delays turns as
// well, by keeping the thread waiting for a processor: that time is left out where the kernel
// tells it (the thread's run-queue wait in its schedstat), so what is measured is the thread's
// own work and its waits on others. A test still holds the figure against a wait of seconds, as
// a share of it.
class MainLoopPauses {
public:
    // `counts`, when given, says whether the pause that a turn ends counts (a test that watches
    // only part of the time); every turn ends a pause all the same.
    explicit MainLoopPauses(int intervalMs, std::function<bool()> counts = {}) : m_counts(std::move(counts))
    {
        m_turn.setInterval(intervalMs);
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            const qint64 queuedNs = runQueueWaitNs();
            const qint64 queuedMs = (queuedNs - std::exchange(m_queuedNs, queuedNs)) / 1000000;
            if (!m_counts || m_counts())
                m_longestMs = std::max(m_longestMs, m_sinceTurn.elapsed() - queuedMs);
            m_sinceTurn.restart();
            ++m_turns;
        });
    }
    MainLoopPauses(const MainLoopPauses&) = delete;
    MainLoopPauses& operator=(const MainLoopPauses&) = delete;

    void start()
    {
        m_queuedNs = runQueueWaitNs();
        m_sinceTurn.start();
        m_turn.start();
    }
    void stop() { m_turn.stop(); }
    qint64 longestMs() const { return m_longestMs; }
    // Turns seen so far: a test waits for one more to know the loop went on after an event.
    int turns() const { return m_turns; }

private:
    // How long the calling thread has waited for a processor while it could run, in
    // nanoseconds (the second figure of its schedstat); 0 where the kernel does not tell.
    static qint64 runQueueWaitNs()
    {
        std::ifstream stats("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        return stats >> running >> waiting ? qint64(waiting) : 0;
    }

    std::function<bool()> m_counts;
    qint64 m_queuedNs = 0;
    QTimer m_turn;
    QElapsedTimer m_sinceTurn;
    qint64 m_longestMs = 0;
    int m_turns = 0;
};
