// Stands in for a compositing manager as far as other clients can tell: owns the default
// screen's _NET_WM_CM_Sn selection until it is ended (it composites nothing).
// Prints "owned" once it holds the selection.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <unistd.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const Atom selection = XInternAtom(display, name.c_str(), False);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, window, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, selection) != window)
        return 1;
    std::puts("owned");
    std::fflush(stdout);
    for (;;)
        pause();
}
