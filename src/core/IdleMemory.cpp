#include "core/IdleMemory.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace idlememory {

namespace {

// /proc/self/pagemap: one 64-bit entry per page of the address space.
constexpr quint64 pagePresent = quint64(1) << 63;
constexpr quint64 pageSwapped = quint64(1) << 62;
constexpr quint64 pageFileOrSharedAnonymous = quint64(1) << 61;

int delayMs = idleDelayMs;
std::atomic<int> releases = 0;

struct Walk {
    int pagemap = -1;
    quintptr pageSize = 0;
    Released released;
};

// Drops the pages of [begin, end) that hold the file's own bytes. A page the process changed (a
// private copy, written by a debugger, say) or whose copy was swapped out keeps its contents: it
// splits the range around it. Returns the bytes of resident pages dropped.
qint64 dropFilePages(const Walk& walk, quintptr begin, quintptr end)
{
    const size_t count = (end - begin) / walk.pageSize;
    std::vector<quint64> entries(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(quint64));
    if (::pread(walk.pagemap, entries.data(), bytes, static_cast<off_t>(begin / walk.pageSize * sizeof(quint64)))
        != bytes)
        return 0;
    qint64 dropped = 0;
    size_t runStart = 0;
    size_t residentInRun = 0;
    const auto dropRun = [&](size_t runEnd) {
        if (residentInRun > 0
            && ::madvise(reinterpret_cast<void*>(begin + runStart * walk.pageSize), (runEnd - runStart) * walk.pageSize,
                         MADV_DONTNEED)
                   == 0)
            dropped += static_cast<qint64>(residentInRun * walk.pageSize);
        residentInRun = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        const quint64 entry = entries[i];
        const bool resident = entry & pagePresent;
        const bool changed = resident ? !(entry & pageFileOrSharedAnonymous) : bool(entry & pageSwapped);
        if (changed) {
            dropRun(i);
            runStart = i + 1;
        } else if (resident) {
            ++residentInRun;
        }
    }
    dropRun(count);
    return dropped;
}

// For each loaded object (the program, its libraries and plugins) that is not kept: its
// read-only segments, code and constants, whole pages only. The loader holds its lock while
// this runs, so no library can be unloaded (and its addresses reused) meanwhile.
int releaseObject(dl_phdr_info* info, size_t, void* data)
{
    auto* walk = static_cast<Walk*>(data);
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    if (info->dlpi_addr == getauxval(AT_SYSINFO_EHDR) || keepsPagesOf(QString::fromLocal8Bit(name)))
        return 0;
    bool droppedAny = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W))
            continue;
        const quintptr start = info->dlpi_addr + segment.p_vaddr;
        const quintptr begin = (start + walk->pageSize - 1) & ~(walk->pageSize - 1);
        const quintptr end = (start + segment.p_memsz) & ~(walk->pageSize - 1);
        if (end <= begin)
            continue;
        if (const qint64 dropped = dropFilePages(*walk, begin, end)) {
            walk->released.residentBytes += dropped;
            droppedAny = true;
        }
    }
    if (droppedAny)
        ++walk->released.objects;
    return 0;
}

} // namespace

bool keepsPagesOf(QStringView path)
{
    // What the hot key's launcher, the floating toolbar and the selection reader run through,
    // found as the libraries whose pages a panel's show touches again after all were dropped.
    static constexpr QStringView kept[] = {
        u"libQt6Core.", u"libQt6Gui.", u"libQt6Widgets.", u"libQt6XcbQpa.", u"libQt6Svg.", u"libqsvgicon.",
        u"libqxcb.", u"libcomposeplatforminputcontextplugin.", u"libc.so", u"libm.so", u"libstdc++.so",
        u"libgcc_s.so", u"ld-linux", u"libX11.", u"libX11-xcb.", u"libxcb", u"libXi.", u"libXext.", u"libXtst.",
        u"libxkbcommon", u"libharfbuzz.", u"libfreetype.", u"libglib-2.0.", u"libdbus-1.", u"libatspi.",
    };
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    for (const QStringView prefix : kept) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

namespace {
std::atomic<int> heapTrims{0};
} // namespace

void trimHeap()
{
    malloc_trim(0);
    ++heapTrims;
}

int heapTrimCount()
{
    return heapTrims.load();
}

Released releaseNow()
{
    QElapsedTimer timer;
    timer.start();
    trimHeap();
    Walk walk;
    walk.pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    // Without the page map no page is known to be unchanged: nothing is dropped.
    if (walk.pagemap >= 0) {
        walk.pageSize = static_cast<quintptr>(::sysconf(_SC_PAGESIZE));
        dl_iterate_phdr(releaseObject, &walk);
        ::close(walk.pagemap);
    }
    walk.released.microseconds = timer.nsecsElapsed() / 1000;
    ++releases;
    return walk.released;
}

void noteWindowHidden(QWidget* window)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    static QList<QPointer<QWidget>> hidden;
    if (window && !hidden.contains(window))
        hidden.append(window);
    static QPointer<QTimer> timer;
    static QPointer<QThread> worker;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, application, [application] {
            hidden.removeAll(nullptr);
            for (const QPointer<QWidget>& panel : std::as_const(hidden)) {
                if (panel->isVisible())
                    return;
            }
            hidden.clear();
            if (worker)
                return;
            // Dropping pages takes a while (each madvise call can take a millisecond on a
            // virtual machine): off the main thread, so a hot key pressed meanwhile is served.
            worker = QThread::create([application] {
                const Released released = releaseNow();
                QMetaObject::invokeMethod(application, [released] {
                    QLOG_DEBUG(QStringLiteral("Idle: gave back %1 kB of mapped pages of %2 libraries, and the "
                                              "allocator's free pages, in %3 ms")
                                   .arg(released.residentBytes / 1024)
                                   .arg(released.objects)
                                   .arg(released.microseconds / 1000.0, 0, 'f', 1));
                });
            });
            QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            // A quit meanwhile waits for it rather than ending the process under it.
            QObject::connect(application, &QCoreApplication::aboutToQuit, worker, [] {
                if (worker)
                    worker->wait();
            });
            worker->start(QThread::LowestPriority);
        });
    }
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
