#!/usr/bin/env bash
# The first launch, inside x11_session.sh, against the fake backend:
# - the program shows the welcome window (800 × 600) and nothing else: no sign-in window, no
#   launcher, no global shortcut;
# - its pages are driven by their buttons; the last one signs in as the fixture user;
# - the window carries the program's name, and the autostart entry exists as the "Start at
#   login" switch reads on;
# - the sign-in closes (and destroys) the window and starts the services: the launcher opens,
#   out of the taskbar, and the open-launcher shortcut (Ctrl+Shift+Space) works.
# Usage: welcome_first_launch.sh <quorbel> <quorbel-fake-backend>
set -euo pipefail
app=$1
backend=$2
log=$HOME/app.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/welcome_lib.sh"

unlock_keyring
start_backend
trap 'kill $backend_pid ${app_pid:-} 2>/dev/null || true' EXIT
start_program

# The welcome window, and after a while still nothing else: a check that nothing more comes up,
# which a busy machine can only make miss a fault, never fail.
sleep 3
kill -0 "$app_pid" || fail "the program exited"
[ "$(visible_windows | wc -l)" = 1 ] || fail "more than the welcome window is shown: $(visible_windows | tr '\n' ' ')"
geometry
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "the welcome window is ${w}x${h}, not 800x600"
[ "$(launcher_shows)" = 0 ] || fail "the launcher opened before the sign-in"
# Its title is left empty: the desktop shows the program's name.
xprop -id "$window" _NET_WM_NAME | grep -q '= "Quorbel"$' || fail "the welcome window is titled $(xprop -id "$window" _NET_WM_NAME)"
# Each window carries the program's icon (the taskbar and title bar show it, not a generic one):
# its 32 × 32 picture is the purple plate with the white star in the middle.
has_icon() {
  xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | python3 -c '
import sys
text = sys.stdin.read()
if "=" not in text:
    sys.exit("no icon")
values = [int(v) for v in text.split("=", 1)[1].replace("\n", "").split(",")]
i = 0
while i + 2 <= len(values):
    width, height = values[i], values[i + 1]
    pixels = values[i + 2:i + 2 + width * height]
    i += 2 + width * height
    if (width, height) != (32, 32):
        continue
    middle, plate = pixels[16 * 32 + 16], pixels[24 * 32 + 8]
    alpha, red, green, blue = plate >> 24, (plate >> 16) & 255, (plate >> 8) & 255, plate & 255
    sys.exit(0 if middle == 0xFFFFFFFF and alpha == 255 and blue > 150 and green < 120 else
             "not the icon of the program: %x in the middle, %x on the plate" % (middle, plate))
sys.exit("no 32 x 32 icon")'
}
has_icon "$window" || fail "the welcome window does not carry the program's icon"
# "Start at login" reads on by default, and the desktop does start the program: its autostart
# entry was written at launch.
entry=$HOME/.config/autostart/app.quorbel.Quorbel.desktop
[ -f "$entry" ] || fail "no autostart entry while the switch reads on"
grep -qxF "Exec=\"$app\"" "$entry" || fail "the autostart entry does not start the program: $(cat "$entry")"
# The services are not running yet: the open-launcher shortcut does nothing.
xdotool key ctrl+shift+space
# A check that nothing happens, as above.
sleep 1
[ "$(launcher_shows)" = 0 ] || fail "the open-launcher shortcut worked before the sign-in"

# The pages, driven by their buttons; the toolbar page turns the desktop's accessibility
# support on (it is off in a fresh session).
turn_to_page 4
grep -q "turned on the desktop's accessibility support" "$log" || fail "the accessibility support was not turned on"
# The line (and the desktop's notification) names the program as the desktop shows it.
grep -q "Quorbel turned on the desktop's accessibility support" "$log" \
  || fail "the accessibility line does not name the program: $(grep "turned on the desktop" "$log")"
sign_in

# The window closes once the success message has gone, and the launcher opens.
# (The welcome window may be unmapped or destroyed; the launcher panel is a window of its own.)
welcome_gone() { ! xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; }
signed_in_view() { welcome_gone && launcher_shown_more_than 0; }
eventually signed_in_view || true
xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && fail "the welcome window is still open after signing in"
[ "$(launcher_shows)" -ge 1 ] || fail "the launcher did not open after the sign-in"
# Closed, the welcome window is gone for good (with its accessibility polling).
welcome_destroyed() { ! xwininfo -id "$window" >/dev/null 2>&1; }
eventually welcome_destroyed || true
! xwininfo -id "$window" >/dev/null 2>&1 || fail "the welcome window was only hidden"
# The launcher panel is no window of the taskbar or the pager. The program says it shows the
# launcher before the window manager has mapped it: a loaded machine maps it seconds later.
launcher_window() { launcher=$(visible_windows | head -1); [ -n "$launcher" ]; }
eventually launcher_window || fail "no launcher window"
has_icon "$launcher" || fail "the launcher does not carry the program's icon"
state=$(xprop -id "$launcher" _NET_WM_STATE)
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state" \
  || fail "the launcher shows in the taskbar or pager: $state"

before=$(launcher_shows)
xdotool key ctrl+shift+space
eventually launcher_shown_more_than "$before" || fail "the open-launcher shortcut does nothing after the sign-in"

stop_program "after the sign-in"
echo "ok"
