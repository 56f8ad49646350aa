#pragma once

namespace platform {

// Whether the user's desktop session is a Wayland one: WAYLAND_DISPLAY is set, or
// XDG_SESSION_TYPE says "wayland". This layer speaks X11, so there it reaches only the
// applications that run through XWayland. Read from the environment on every call.
bool isWaylandSession();

} // namespace platform
