#pragma once

#include <QString>

// What the program tells the user in a Wayland session. It reaches other applications through
// X11: applications running through XWayland work as on an X11 desktop, native Wayland ones
// show it no selection and do not pass it the shortcuts. It says so once, at a launch, and
// keeps a line on the About page.
namespace WaylandNotice {

// Whether the session is a Wayland one.
bool applies();
// The launch message.
QString message();
// The About page's line.
QString aboutLine();
// True, once per installation, when the launch message is due (a Wayland session); it is
// then counted as shown ("kWaylandNoticeShown").
bool takeLaunchMessage();

} // namespace WaylandNotice
