/*
 * Keeps a list of hidden panels, each with the callback that frees its native window, and one
 * single-shot timer that each hide restarts. When the timer fires and no noted panel is visible,
 * releaseNow calls the callback of each panel that is still hidden and still created, then trims
 * the heap. A heap trim can also be asked for directly, on the calling thread or on the global
 * thread pool. Counters of trims and releases are kept for tests.
 */
#include "core/IdleMemory.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

#include <atomic>
#include <utility>

namespace idlememory {

namespace {

int delayMs = idleDelayMs;
int releases = 0;
std::atomic<int> heapTrims{0};
// Atomic like heapTrims because trimHeapInBackground writes both from a pool thread.
std::atomic<bool> lastTrimOnMain{false};

struct HiddenPanel {
    QPointer<QWidget> window;
    std::function<void()> giveBack;
};

QList<HiddenPanel>& hiddenPanels()
{
    static QList<HiddenPanel> panels;
    return panels;
}

} // namespace

void trimHeap()
{
    malloc_trim(0);
    // False when no application object exists yet.
    lastTrimOnMain = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    ++heapTrims;
}

void trimHeapInBackground()
{
    QThreadPool::globalInstance()->start([] { trimHeap(); });
}

bool lastTrimRanOnMainThread()
{
    return lastTrimOnMain.load();
}

int heapTrimCount()
{
    return heapTrims.load();
}

void releaseNow()
{
    QElapsedTimer timer;
    timer.start();
    // Taken out first: a give-back may hide or show something that notes itself again.
    const QList<HiddenPanel> panels = std::exchange(hiddenPanels(), {});
    int windows = 0;
    for (const HiddenPanel& panel : panels) {
        // The list was emptied above, so a panel that is shown again or has lost its native window
        // is dropped without its callback and must be noted again on its next hide.
        if (panel.window && panel.giveBack && !panel.window->isVisible()
            && panel.window->testAttribute(Qt::WA_WState_Created)) {
            panel.giveBack();
            ++windows;
        }
    }
    trimHeap();
    ++releases;
    QLOG_DEBUG(QStringLiteral("Idle: gave back the windows of %1 hidden panels and the allocator's free pages in %2 ms")
                   .arg(windows)
                   .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1));
}

void noteWindowHidden(QWidget* window, std::function<void()> giveBack)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QList<HiddenPanel>& panels = hiddenPanels();
    // Drops entries whose widget was deleted and any earlier entry for this same widget, so each
    // panel is listed at most once. A null window only prunes the list and restarts the timer.
    panels.removeIf([window](const HiddenPanel& panel) { return !panel.window || panel.window == window; });
    if (window)
        panels.append({window, std::move(giveBack)});
    // Parented to the application; the QPointer lets a later call create a new timer if the old
    // one was deleted.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, application, [] {
            // One visible noted panel cancels this release; its next hide starts the timer again.
            for (const HiddenPanel& panel : std::as_const(hiddenPanels())) {
                if (panel.window && panel.window->isVisible())
                    return;
            }
            releaseNow();
        });
    }
    // Restarting makes the delay count from the last hide: with 10000 ms, hides at 0 s and 4 s
    // release at 14 s.
    timer->start(delayMs);
}

void setIdleDelayForTesting(int milliseconds)
{
    delayMs = milliseconds;
}

int releaseCount()
{
    return releases;
}

} // namespace idlememory
