#pragma once

// The user's mouse and keyboard for the desktop benchmarks: synthetic input on an X connection
// of its own, so the program under measurement sees it as another client's, like a person's.

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

class XTestUser {
public:
    XTestUser() : m_display(XOpenDisplay(nullptr)) {}
    ~XTestUser()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XTestUser(const XTestUser&) = delete;
    XTestUser& operator=(const XTestUser&) = delete;

    bool ok() const { return m_display != nullptr; }
    void key(KeySym keysym, bool press)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), press ? True : False, CurrentTime);
        XFlush(m_display);
    }
    void tap(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XFlush(m_display);
    }
    void button(bool press)
    {
        XTestFakeButtonEvent(m_display, 1, press ? True : False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

// Lets the event loop run for `ms` milliseconds.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Installs the real desktop layer with its accessibility support on; says on standard error why
// not and returns false when it can't be had (no X11 display, AT-SPI off for good).
inline bool installX11DesktopWithAccessibility()
{
    QString warning;
    platform::install(platform::createDefault(&warning));
    if (platform::current().name() != QLatin1String("x11")) {
        std::fprintf(stderr, "no X11 desktop: %s\n", qPrintable(warning));
        return false;
    }
    // The desktop answers in its own time (the prompt turns its support on first).
    std::optional<bool> trusted;
    QObject context;
    platform::current().accessibility().askProcessTrusted(true, &context, [&trusted](bool yes) { trusted = yes; });
    QElapsedTimer clock;
    clock.start();
    while (!trusted && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!trusted.value_or(false)) {
        std::fprintf(stderr, "the desktop's accessibility support is off and cannot be turned on\n");
        return false;
    }
    return true;
}
