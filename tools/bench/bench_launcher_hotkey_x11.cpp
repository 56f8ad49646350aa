// The open-launcher hot key (Ctrl+Shift+Space) → the launcher panel on screen, on the X11
// backend: the key is sent through XTest on a connection of its own, the program's XGrabKey
// hears it, and the time runs until the panel's first paint after being mapped. The first
// press builds the panel; later presses show the kept panel after it was hidden. Prints the
// first press and the median and 95th percentile of 50 later ones. Needs an X server with
// XTest (run it inside the tests' session: tests/e2e/x11_session.sh <this program>; a Release
// build without sanitizers gives meaningful figures).
#ifdef QUORBEL_HAVE_X11
#include "context/ShortcutManager.h"
#include "launcher/LauncherPanelManager.h"
#include "platform/Platform.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace {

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

// Holds Ctrl and Shift, taps Space, releases them: what the user's keyboard sends.
void pressHotKey(Display* display)
{
    auto key = [display](KeySym keysym, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, CurrentTime);
    };
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    key(XK_space, true);
    key(XK_space, false);
    key(XK_Shift_L, false);
    key(XK_Control_L, false);
    XFlush(display);
}

// Time from the key press until the panel (or, before it exists, any new panel) paints.
double timeOnePress(Display* display, LauncherPanelManager& launcher)
{
    PaintWatch watch;
    FloatingPanel* panel = launcher.floatingPanel();
    if (panel)
        panel->installEventFilter(&watch);
    QObject::connect(&launcher, &LauncherPanelManager::shown, &watch, [&launcher, &watch] {
        if (launcher.floatingPanel())
            launcher.floatingPanel()->installEventFilter(&watch);
    });
    QElapsedTimer timer;
    timer.start();
    pressHotKey(display);
    while (!watch.painted && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return watch.painted ? timer.nsecsElapsed() / 1e6 : -1;
}

} // namespace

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
    ShortcutManager::shared().setup();
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    const double first = timeOnePress(keyboard, launcher);
    if (first < 0) {
        std::fprintf(stderr, "the hot key did not bring up the launcher\n");
        return 1;
    }
    constexpr int runs = 50;
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        launcher.floatingPanel()->orderOut();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const double ms = timeOnePress(keyboard, launcher);
        if (ms < 0) {
            std::fprintf(stderr, "the hot key did not bring the launcher back\n");
            return 1;
        }
        times.append(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("open-launcher hot key to the panel painted on screen (X11): first press %.2f ms (builds the panel); "
                "later presses median %.2f ms, p95 %.2f ms, max %.2f ms (%d runs)\n",
                first, times.at(runs / 2), times.at(runs * 95 / 100), times.last(), runs);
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
