// The first response after a quiet spell, on the X11 backend, in a real editor: a keyboard
// selection → the floating toolbar's window exposed, and the open-launcher hot key → the
// launcher's Home page painted (and its search field focused), each timed as the first action
// after the program has stayed idle with every panel hidden for a spell (30 s by default; 5
// minutes is what a user's pause between uses looks like), then a few later ones at once. The
// idle time is real: the event loop sleeps as the program's does, and whatever the panels give
// back once the program is idle is given back meanwhile, as in the program.
//
// The launch is done as the program does it: the desktop's accessibility support on and the
// selection monitor started, the launcher prepared after the launch, shown once and hidden.
// Times run from the Shift release that ends the selection (as bench_toolbar) and from the hot
// key's press (as bench_launcher_hotkey_x11).
//
// Usage, inside the tests' session (a Release build without sanitizers gives meaningful figures):
//   tests/e2e/x11_session.sh <build>/tools/bench/bench_first_after_idle
//       [--editor zenity|focuswriter] [--spells 30,300] [--rounds 3] [--later 5]
// zenity's text view is GTK's; FocusWriter is a Qt 6 editor. Each first press of the hot key is
// printed step by step, and each step's median over the later presses beside it. Goals: the
// first toolbar after a spell within 16 ms at the 95th percentile, as later ones; the first hot
// key within 50 ms.
#ifdef QUORBEL_HAVE_X11
#include "accessibility/TextSelectionManager.h"
#include "context/ShortcutManager.h"
#include "launcher/LauncherPanelManager.h"
#include "platform/Platform.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "EditorSelections.h"
#include "ExposeWatch.h"
#include "LauncherHotKey.h"
#include "XTestUser.h"

#include <cstdio>
#include <optional>

using namespace editorbench;
using namespace hotkeybench;

namespace {

QString list(const QList<double>& values)
{
    QStringList texts;
    for (const double value : values)
        texts << (value < 0 ? QStringLiteral("none") : QString::number(value, 'f', 1));
    return texts.join(QStringLiteral(", "));
}

// The largest of `values`; one that never came (-1) is worse than any.
double worst(const QList<double>& values)
{
    double worst = 0;
    for (const double value : values)
        worst = value < 0 ? 1e9 : qMax(worst, value);
    return worst;
}

// Where one press of the hot key goes: the program's steps (the hot key handled, the panel's
// show() returned, its window exposed), in ms from the press, and the program's CPU time and page
// faults meanwhile. A step that never came is -1.
struct PressSteps {
    double handled = -1;
    double shown = -1;
    double exposed = -1;
    double cpu = 0;
    long minorFaults = 0;
    long majorFaults = 0;

    QString text(double painted) const
    {
        return QStringLiteral("handled %1, shown %2, exposed %3, painted %4 ms; CPU %5 ms, %6 minor and %7 major faults")
            .arg(handled, 0, 'f', 1)
            .arg(shown, 0, 'f', 1)
            .arg(exposed, 0, 'f', 1)
            .arg(painted, 0, 'f', 1)
            .arg(cpu, 0, 'f', 1)
            .arg(minorFaults)
            .arg(majorFaults);
    }
};

rusage usage()
{
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    return now;
}

double cpuMs(const rusage& from, const rusage& to)
{
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(to.ru_utime) - ms(from.ru_utime) + ms(to.ru_stime) - ms(from.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    auto option = [&arguments](const char* name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    const QString editorName = option("--editor", QStringLiteral("zenity"));
    QList<int> spells;
    for (const QString& spell : option("--spells", QStringLiteral("30")).split(u','))
        spells << spell.toInt();
    const int rounds = option("--rounds", QStringLiteral("3")).toInt();
    const int later = option("--later", QStringLiteral("5")).toInt();

    if (!installX11DesktopWithAccessibility())
        return 2;
    XTestUser keyboard;
    Display* hotKeyDisplay = XOpenDisplay(nullptr);
    if (!keyboard.ok() || !hotKeyDisplay)
        return 2;
    const HotKeyCodes codes = hotKeyCodes(hotKeyDisplay);
    QTemporaryDir folder;
    Editor editor;
    if (!editor.start(editorName, folder.path())) {
        std::fprintf(stderr, "%s did not open a window\n", qPrintable(editorName));
        return 2;
    }

    // As the program's launch: the hot key, the selection monitor for the toolbar, the launcher
    // prepared after the launch, shown once and hidden.
    QElapsedTimer clock;
    clock.start();
    ToolbarRounds toolbar(keyboard, clock);
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    // Noted before the launcher handles it, and after.
    std::optional<qint64> handledAt;
    std::optional<qint64> shownAt;
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested, [&] {
        if (!handledAt)
            handledAt = clock.nsecsElapsed();
    });
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested, &launcher,
                     [&launcher] { launcher.show(); });
    QObject::connect(&launcher, &LauncherPanelManager::shown, [&] {
        if (!shownAt)
            shownAt = clock.nsecsElapsed();
    });
    // One press, step by step.
    auto timePressSteps = [&](PressSteps& steps) {
        ExposeWatch exposed(clock);
        launcher.floatingPanel()->installEventFilter(&exposed);
        handledAt.reset();
        shownAt.reset();
        const rusage before = usage();
        const qint64 sentAt = clock.nsecsElapsed();
        const Press press = timeOnePress(hotKeyDisplay, codes, launcher);
        const rusage after = usage();
        auto since = [sentAt](const std::optional<qint64>& at) { return at ? double(*at - sentAt) / 1e6 : -1.0; };
        steps = {since(handledAt), since(shownAt), since(exposed.exposedAt), cpuMs(before, after),
                 after.ru_minflt - before.ru_minflt, after.ru_majflt - before.ru_majflt};
        launcher.floatingPanel()->removeEventFilter(&exposed);
        return press;
    };
    ShortcutManager::shared().setup();
    TextSelectionManager::shared().installSelectionMonitor();
    settleKeyboard(hotKeyDisplay, codes);
    runFor(500);
    launcher.prepare();
    runFor(1500);
    launcher.show();
    runFor(1000);
    launcher.floatingPanel()->orderOut();
    editor.activate();
    runFor(3000); // FocusWriter lays its text out after it shows its window

    // The user has been working in the editor: a few selections before any spell (an editor
    // just started, FocusWriter above all, may not show its first ones to accessibility yet).
    int line = 0;
    for (int warm = 0, shown = 0; warm < 10 && shown < 3; ++warm) {
        toolbar.collapse(line++);
        shown += toolbar.select(4 + line % 5).exposed >= 0 ? 1 : 0;
        runFor(300);
    }
    int missed = 0;
    std::printf("first response after a quiet spell, in %s (%d rounds, %d later actions each)\n",
                qPrintable(editorName), rounds, later);
    for (const int spell : spells) {
        QList<double> firstToolbar, firstPublished, laterToolbar, firstPainted, firstFocused, laterPainted;
        QStringList firstSteps;
        QList<PressSteps> laterSteps;
        for (int round = 0; round < rounds; ++round) {
            // The selection first: every panel hidden, the editor in front, then the spell.
            editor.activate();
            if (!toolbar.collapse(line++))
                ++missed;
            runFor(spell * 1000);
            const Selection first = toolbar.select(4 + line % 5);
            firstToolbar << first.exposed;
            firstPublished << first.published;
            for (int i = 0; i < later; ++i) {
                if (!toolbar.collapse(line++))
                    ++missed;
                const Selection next = toolbar.select(4 + line % 5);
                if (next.exposed >= 0)
                    laterToolbar << next.exposed;
                else
                    ++missed;
                runFor(30);
            }
            toolbar.collapse(line++);

            // Then the hot key, after a spell of its own.
            runFor(spell * 1000);
            PressSteps steps;
            const Press press = timePressSteps(steps);
            firstSteps << steps.text(press.painted);
            firstPainted << press.painted;
            firstFocused << press.ready;
            for (int i = 0; i < later; ++i) {
                launcher.floatingPanel()->orderOut();
                runFor(300);
                PressSteps steps;
                const Press next = timePressSteps(steps);
                if (next.painted >= 0) {
                    laterPainted << next.painted;
                    laterSteps << steps;
                } else {
                    ++missed;
                }
            }
            launcher.floatingPanel()->orderOut();
            runFor(300);
        }
        const bool toolbarMet = !firstToolbar.contains(-1) && percentile(firstToolbar, 95) <= 16;
        const bool hotKeyMet = worst(firstPainted) <= 50;
        std::printf("after %d s idle:\n"
                    "  selection -> toolbar exposed, first: %s ms (context published: %s ms); p95 %.1f ms, goal 16 ms: %s\n"
                    "    later ones (%lld): median %.1f ms, p95 %.1f ms\n"
                    "  hot key -> launcher painted, first: %s ms (search field focused: %s ms); worst %.1f ms, goal 50 "
                    "ms: %s\n"
                    "    later ones (%lld): median %.1f ms, p95 %.1f ms\n",
                    spell, qPrintable(list(firstToolbar)), qPrintable(list(firstPublished)),
                    percentile(firstToolbar, 95), toolbarMet ? "met" : "MISSED", qlonglong(laterToolbar.size()),
                    percentile(laterToolbar, 50), percentile(laterToolbar, 95), qPrintable(list(firstPainted)),
                    qPrintable(list(firstFocused)), worst(firstPainted), hotKeyMet ? "met" : "MISSED",
                    qlonglong(laterPainted.size()), percentile(laterPainted, 50), percentile(laterPainted, 95));
        for (const QString& steps : std::as_const(firstSteps))
            std::printf("    first hot key: %s\n", qPrintable(steps));
        // The later presses' steps, each step's median on its own, to set the first ones against.
        auto median = [&laterSteps](auto field) {
            QList<double> values;
            for (const PressSteps& steps : std::as_const(laterSteps))
                values << double(steps.*field);
            return percentile(values, 50);
        };
        PressSteps typical;
        typical.handled = median(&PressSteps::handled);
        typical.shown = median(&PressSteps::shown);
        typical.exposed = median(&PressSteps::exposed);
        typical.cpu = median(&PressSteps::cpu);
        typical.minorFaults = long(median(&PressSteps::minorFaults));
        typical.majorFaults = long(median(&PressSteps::majorFaults));
        std::printf("    later hot keys, each step's median: %s\n",
                    qPrintable(typical.text(percentile(laterPainted, 50))));
        std::fflush(stdout);
    }
    if (missed > 0)
        std::printf("%d actions missed (a toolbar that did not hide or show, a launcher that did not paint)\n", missed);
    XCloseDisplay(hotKeyDisplay);
    return 0;
}
#else
#include <cstdio>
int main()
{
    std::fprintf(stderr, "built without the X11 desktop backend\n");
    return 2;
}
#endif
