/*
 * Decides whether the Wayland notice applies and gives its two fixed texts. takeLaunchMessage
 * combines the session check with a user-defaults flag, so the launch message is handed out at
 * most once.
 */
#include "settings/WaylandNotice.h"

#include "core/UserDefaults.h"
#include "platform/Session.h"

namespace WaylandNotice {

namespace {
const QString shownKey = QStringLiteral("kWaylandNoticeShown");
} // namespace

bool applies()
{
    return platform::isWaylandSession();
}

QString message()
{
    return QStringLiteral(
        "This is a Wayland session. Quorbel works with the applications that run through XWayland: "
        "the floating toolbar follows their selections, and the shortcuts work while one of them is in front. "
        "Native Wayland applications show it no selection and do not pass it the shortcuts; open the launcher "
        "from the tray icon there. Everything works in an X11 session.");
}

QString aboutLine()
{
    return QStringLiteral(
        "Wayland session: the toolbar and the shortcuts work in applications running through XWayland; "
        "elsewhere, open the launcher from the tray icon. Everything works in an X11 session.");
}

bool takeLaunchMessage()
{
    UserDefaults& defaults = UserDefaults::standard();
    // Outside a Wayland session the flag is neither read nor written, so a later Wayland launch
    // still shows the message.
    if (!applies() || defaults.boolValue(shownKey))
        return false;
    // The flag is set the moment the message is handed out, before it is shown.
    defaults.setBool(shownKey, true);
    return true;
}

} // namespace WaylandNotice
