// The memory of which accessible application each process is: it must never hand out an
// application that quit, re-registered or whose process id now belongs to another process.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/KnownApplications.h"
#include "support/QtPrinters.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::x11::ApplicationIdentity;
using platform::x11::KnownApplications;
using platform::x11::processStartTime;

namespace {

// A desktop whose processes the test changes at will: what each (pid, application) is now.
struct Desktop {
    QMap<std::pair<pid_t, QString>, ApplicationIdentity> now;
    KnownApplications<QString> known{[this](pid_t pid, const QString& application) {
        const auto it = now.constFind({pid, application});
        return it == now.cend() ? std::nullopt : std::optional<ApplicationIdentity>(*it);
    }};
};

TEST(X11KnownApplications, AnApplicationIsHandedOutOnlyWhileItIsTheOneFound)
{
    const ApplicationIdentity found{QStringLiteral(":1.40"), 5000};
    struct Case {
        const char* what;
        std::optional<ApplicationIdentity> now; // nothing: its objects were let go of
        bool served;
    };
    const Case cases[] = {
        {"still running, same connection", found, true},
        {"quit (its connection left the bus)", std::nullopt, false},
        {"same process, accessibility dropped and taken up again", ApplicationIdentity{":1.77", 5000}, false},
        {"process id given to a process started later", ApplicationIdentity{":1.40", 6200}, false},
        {"both new", ApplicationIdentity{":1.91", 6200}, false},
    };
    for (const Case& c : cases) {
        Desktop desktop;
        desktop.now[{1234, QStringLiteral("editor")}] = found;
        desktop.now[{99, QStringLiteral("browser")}] = ApplicationIdentity{QStringLiteral(":1.12"), 800};
        desktop.known.insert(1234, QStringLiteral("editor"), found);
        desktop.known.insert(99, QStringLiteral("browser"), ApplicationIdentity{QStringLiteral(":1.12"), 800});
        ASSERT_EQ(desktop.known.find(1234), QStringLiteral("editor")) << c.what;

        if (c.now)
            desktop.now[{1234, QStringLiteral("editor")}] = *c.now;
        else
            desktop.now.remove({1234, QStringLiteral("editor")});
        EXPECT_EQ(desktop.known.find(1234).has_value(), c.served) << c.what;
        // A dropped entry stays dropped even if the answer came back: it is looked up anew.
        desktop.now[{1234, QStringLiteral("editor")}] = found;
        EXPECT_EQ(desktop.known.find(1234).has_value(), c.served) << c.what;
        // Other processes' entries are not touched.
        EXPECT_EQ(desktop.known.find(99), QStringLiteral("browser")) << c.what;
    }
}

TEST(X11KnownApplications, UnknownProcessesHaveNoEntry)
{
    Desktop desktop;
    EXPECT_EQ(desktop.known.find(1234), std::nullopt);
    desktop.known.insert(1234, QStringLiteral("editor"), ApplicationIdentity{QStringLiteral(":1.4"), 1});
    EXPECT_EQ(desktop.known.find(4321), std::nullopt);
    EXPECT_EQ(desktop.known.size(), 1);
}

// Clock ticks since boot, now.
quint64 ticksSinceBoot()
{
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!uptime.open(QIODevice::ReadOnly))
        return 0;
    // "seconds.hundredths ...": read as whole numbers, since a double would lose a tick now
    // and then (20172.51 * 100 truncates to 2017250).
    const QList<QByteArray> figure = uptime.readAll().split(' ').value(0).split('.');
    const quint64 ticksPerSecond = quint64(sysconf(_SC_CLK_TCK));
    const quint64 seconds = figure.value(0).toULongLong();
    const quint64 hundredths = figure.value(1).leftJustified(2, '0').left(2).toULongLong();
    return seconds * ticksPerSecond + hundredths * ticksPerSecond / 100;
}

TEST(X11ProcessStartTime, TellsWhenAProcessStartedAndNothingOnceItIsGone)
{
    const std::optional<quint64> ours = processStartTime(getpid());
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(processStartTime(getpid()), ours);
    EXPECT_LE(*ours, ticksSinceBoot());
    EXPECT_EQ(processStartTime(0), std::nullopt);
    EXPECT_EQ(processStartTime(-1), std::nullopt);

    // A child whose command name holds spaces and parentheses, which the stat line does not
    // quote: the start time must still be read from the right field.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "a) b (c) d", 0, 0, 0);
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stat.readAll().contains("(a) b (c) d)"));
    const std::optional<quint64> started = processStartTime(child);
    ASSERT_TRUE(started.has_value());
    EXPECT_GE(*started, *ours);
    EXPECT_LE(*started, ticksSinceBoot());

    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(processStartTime(child), std::nullopt);
}

} // namespace

#endif
