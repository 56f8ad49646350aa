// The open-launcher hot key (Ctrl+Shift+Space) → the launcher's Home page on screen and ready
// for typing, on the X11 backend: the key is sent through XTest on a connection of its own,
// the program's XGrabKey hears it, and the time runs until the panel has painted after being
// mapped and the Home page's search field has the keyboard focus. As after the program's launch,
// the panel is first prepared (built, hidden) and left alone for a moment; the first press then
// shows it, later presses show it again soon after it was hidden (the panel keeps its native
// window through such quick re-opens). With --unprepared the first press builds the panel, as
// before the launch prepared it. As at the launch, the desktop's accessibility support is turned
// on and the selection monitor started beforehand, for the floating toolbar (shown by default;
// --no-toolbar leaves both to the launcher's first show, as when the user turned the toolbar
// off). With --shown-at-launch the panel is also shown once and hidden before the first press, as
// the launch shows the launcher once the user is signed in. Before any of that the bench taps
// Shift once through XTest, so that no press pays what only the bench's first fake key costs (see
// settleKeyboard). With --after-idle-release each later press follows what the program does once
// it stays idle after a hide: the panel gives back its native window and buffer, the allocator
// its free pages (core/IdleMemory.h), so each press makes a new window. Prints the first press
// and the median and 95th percentile of 50 later ones, and in how many of those 50 the search
// field had the focus (no other window is in front while the panel is hidden). Needs an X server
// with XTest (run it inside the tests' session: tests/e2e/x11_session.sh <this program>; a
// Release build without sanitizers gives meaningful figures).
#ifdef QUORBEL_HAVE_X11
#include "accessibility/TextSelectionManager.h"
#include "core/IdleMemory.h"
#include "context/ShortcutManager.h"
#include "launcher/LauncherPanelManager.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QWindow>

#include <sys/resource.h>

#include "LauncherHotKey.h"

#include <cstdio>

using namespace hotkeybench;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QString warning;
    std::unique_ptr<platform::Platform> desktop = platform::createDefault(&warning);
    if (desktop->name() != QLatin1String("x11")) {
        std::fprintf(stderr, "needs the X11 backend: %s\n", qPrintable(warning));
        return 2;
    }
    platform::install(std::move(desktop));
    Display* keyboard = XOpenDisplay(nullptr);
    if (!keyboard)
        return 2;
    const HotKeyCodes codes = hotKeyCodes(keyboard);
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    // As the program connects them at launch.
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested, &launcher,
                     [&launcher] { launcher.show(); });
    ShortcutManager::shared().setup();
    const QStringList arguments = QCoreApplication::arguments();
    const bool toolbar =
        !arguments.contains(QStringLiteral("--no-toolbar")) && AppSettings().value().showsFloatingToolbar();
    if (toolbar) {
        // As the launch does: installed once the desktop has answered.
        TextSelectionManager::shared().installSelectionMonitorWhenTrusted();
        QElapsedTimer asked;
        asked.start();
        while (!TextSelectionManager::shared().observer && asked.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    auto idle = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    settleKeyboard(keyboard, codes);
    idle(500);
    const bool prepared = !arguments.contains(QStringLiteral("--unprepared"));
    if (prepared) {
        launcher.prepare();
        idle(1500);
    }
    const bool shownAtLaunch = arguments.contains(QStringLiteral("--shown-at-launch"));
    if (shownAtLaunch) {
        launcher.show();
        idle(1000);
        launcher.floatingPanel()->orderOut();
        idle(1500);
    }

    const Press first = timeOnePress(keyboard, codes, launcher);
    if (first.painted < 0) {
        std::fprintf(stderr, "the hot key did not bring up the launcher\n");
        return 1;
    }
    constexpr int runs = 50;
    const bool afterIdleRelease = arguments.contains(QStringLiteral("--after-idle-release"));
    QList<double> painted;
    QList<double> ready;
    QList<double> faults;
    for (int run = 0; run < runs; ++run) {
        launcher.floatingPanel()->orderOut();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (afterIdleRelease) {
            idle(300);
            idlememory::releaseNow();
        }
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const Press press = timeOnePress(keyboard, codes, launcher);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        faults.append(double(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt));
        if (press.painted < 0) {
            std::fprintf(stderr, "the hot key did not bring the launcher back (run %d, visible %d, exposed %d)\n", run,
                         int(launcher.floatingPanel()->isVisible()),
                         int(launcher.floatingPanel()->windowHandle() && launcher.floatingPanel()->windowHandle()->isExposed()));
            return 1;
        }
        painted.append(press.painted);
        if (press.ready >= 0)
            ready.append(press.ready);
    }
    const char* firstKind = shownAtLaunch ? "the panel shown once at launch"
        : prepared                        ? "the panel prepared after launch"
                                          : "builds the panel";
    std::printf("open-launcher hot key to the Home page (X11), first press (%s; %s): painted %.2f ms, "
                "search field focused %.2f ms\n",
                firstKind, toolbar ? "toolbar on" : "toolbar off", first.painted, first.ready);
    std::printf("later presses (%d runs%s): painted median %.2f ms, p95 %.2f ms; page faults median %.0f\n", runs,
                afterIdleRelease ? ", each after the idle release" : "", percentile(painted, 50),
                percentile(painted, 95), percentile(faults, 50));
    // The focus is what the user types into: a press that painted the panel but left the focus
    // elsewhere counts as a miss, however fast it painted.
    std::printf("search field focused in %lld of %d later presses; of those, median %.2f ms, p95 %.2f ms\n",
                qlonglong(ready.size()), runs, percentile(ready, 50), percentile(ready, 95));
    XCloseDisplay(keyboard);
    return 0;
}
#else
#include <cstdio>
int main()
{
    std::puts("built without the X11 backend");
    return 0;
}
#endif
