#pragma once

// The open-launcher hot key (Ctrl+Shift+Space) as a user presses it, and the time from the
// press to the launcher's Home page painted with its search field focused, for the desktop
// benchmarks: the keys go through XTest on an X connection of the bench's own, so the program
// hears them through its XGrabKey like a person's.

#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherView.h"
#include "launcher/SearchBar.h"
#include "windows/FloatingPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QList>

#include "PaintWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace hotkeybench {

// The keys of the hot key. Looked up once before any press is timed: the first lookup on a
// connection fetches the whole keyboard mapping from the X server, a cost of the bench's own
// connection that no user's press has.
struct HotKeyCodes {
    KeyCode control = 0;
    KeyCode shift = 0;
    KeyCode space = 0;
};

inline HotKeyCodes hotKeyCodes(Display* display)
{
    return {XKeysymToKeycode(display, XK_Control_L), XKeysymToKeycode(display, XK_Shift_L),
            XKeysymToKeycode(display, XK_space)};
}

// What no user's first press pays, done before any press is timed: the first fake key on a
// connection asks the server for the extensions XTest uses (four round trips), and the first key
// of XTest's own keyboard device makes it the core keyboard's source, so the server tells every
// client that the keyboard changed and each of them (the window manager, the program's two
// connections) reads the whole keymap again, the window manager meanwhile deferring the mapping
// of the panel. A user's keys come from the keyboard they typed with before. A tap of Shift
// alone, then time for everyone to settle.
inline void settleKeyboard(Display* display, const HotKeyCodes& codes)
{
    int event = 0, error = 0, major = 0, minor = 0;
    XTestQueryExtension(display, &event, &error, &major, &minor);
    XTestFakeKeyEvent(display, codes.shift, True, CurrentTime);
    XTestFakeKeyEvent(display, codes.shift, False, CurrentTime);
    XSync(display, False);
}

// Holds Ctrl and Shift, taps Space, releases them: what the user's keyboard sends.
inline void pressHotKey(Display* display, const HotKeyCodes& codes)
{
    auto key = [display](KeyCode code, bool press) {
        XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    };
    key(codes.control, true);
    key(codes.shift, true);
    key(codes.space, true);
    key(codes.space, false);
    key(codes.shift, false);
    key(codes.control, false);
    XFlush(display);
}

// Whether the Home page's search field has the keyboard focus in the active panel.
inline bool searchFieldFocused(LauncherPanelManager& launcher)
{
    if (!launcher.view() || !launcher.floatingPanel() || !launcher.floatingPanel()->isActiveWindow())
        return false;
    return launcher.view()->launcherView()->searchBar()->lineEdit()->hasFocus();
}

struct Press {
    double painted = -1; // ms to the panel's first paint
    double ready = -1;   // ms until, painted, the search field also has the focus; -1 when it never did
};

// From the key press until the panel (or, before it exists, any new panel) has painted and
// its search field has the focus; the focus is given one second after the paint to come.
inline Press timeOnePress(Display* display, const HotKeyCodes& codes, LauncherPanelManager& launcher)
{
    PaintWatch watch;
    FloatingPanel* panel = launcher.floatingPanel();
    if (panel)
        panel->installEventFilter(&watch);
    QObject::connect(&launcher, &LauncherPanelManager::shown, &watch, [&launcher, &watch] {
        if (launcher.floatingPanel())
            launcher.floatingPanel()->installEventFilter(&watch);
    });
    Press press;
    QElapsedTimer timer;
    timer.start();
    pressHotKey(display, codes);
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.painted && press.painted < 0)
            press.painted = timer.nsecsElapsed() / 1e6;
        if (press.painted >= 0 && searchFieldFocused(launcher)) {
            press.ready = timer.nsecsElapsed() / 1e6;
            break;
        }
        if (press.painted >= 0 && timer.nsecsElapsed() / 1e6 > press.painted + 1000)
            break;
    }
    return press;
}

// The value below which `p` percent of `values` lie (the nearest rank); -1 for none.
inline double percentile(QList<double> values, int p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, values.size() * p / 100));
}

} // namespace hotkeybench
