// Drags with the left button the way a mouse does: device motion through XTest, in steps.
// (xdotool moves the pointer by warping it, which neither applications nor the program's
// input monitor see as motion.)  Usage: xtest_drag x1 y1 x2 y2
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: xtest_drag x1 y1 x2 y2\n");
        return 2;
    }
    const int x1 = std::atoi(argv[1]), y1 = std::atoi(argv[2]), x2 = std::atoi(argv[3]), y2 = std::atoi(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XTestFakeMotionEvent(display, -1, x1, y1, CurrentTime);
    XSync(display, False);
    usleep(50000);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        usleep(25000);
        XTestFakeMotionEvent(display, -1, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, CurrentTime);
        XSync(display, False);
    }
    usleep(100000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
