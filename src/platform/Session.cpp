/*
 * Detects a Wayland session from the environment: either variable alone is enough, and the session
 * type is compared case-insensitively.
 */
#include "platform/Session.h"

#include <QString>

namespace platform {

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

} // namespace platform
