#pragma once

// The user's mouse and keyboard for the desktop benchmarks: synthetic input on an X connection
// of its own, so the program under measurement sees it as another client's, like a person's.

#include <QEventLoop>
#include <QTimer>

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
