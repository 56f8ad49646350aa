#!/usr/bin/env bash
# The tray item's menu, inside x11_session.sh (openbox) with a tint2 panel as the system tray:
# the tray icon is clicked and the menu's items are chosen with the pointer, as a user does,
# while another application (zenity) has the focus. Each item that opens a window leaves that
# window shown, in front and focused; 2 s after it came, it still is (the menu's closing, and
# the window manager's handling of it, no longer take the focus back to the application):
# - "Sign in" (signed out), then a sign-in made elsewhere closes the window it opened;
# - "Open Launcher", 20 times in a row; after each a click in the application hides the
#   launcher again, as leaving it does. Most rounds come after the hidden launcher gave its
#   window back (as after a quiet spell), so its window is made anew as it opens: the window
#   manager then takes longest to give it the focus;
# - "Settings...", "About Quorbel" and "Send Feedback...".
# Usage: x11_tray_menu.sh <quorbel_tray_driver> <quorbel-fake-backend>
set -euo pipefail
driver=$1
backend=$2
out=$HOME/driver.out
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"
. "$here/tray_menu_lib.sh"

start_tray "$driver" "$backend"

# Not signed in: the launch opened the sign-in window by itself. It goes, and the tray's
# "Sign in" brings one up over the application.
within 120 window_of signIn || fail "the launch did not ask for a sign-in"
close_windows "$shown"
for round in 1 2 3; do
  focus_zenity
  opens "Sign in" signIn "$round"
  close_windows "$opened"
done
# Signed in elsewhere while the sign-in window is open: it closes.
focus_zenity
opens "Sign in" signIn 4
sign_in_elsewhere
within 60 unmapped "$opened" || fail "the sign-in window stayed open after a sign-in"

# Where a click into zenity's text lands: inside its window, away from its buttons, and out
# from under the launcher, which opens in the middle of the screen.
xdotool windowsize --sync "$zenity_window" 300 250
xdotool windowmove --sync "$zenity_window" 0 0
read -r zx zy < <(xwininfo -id "$zenity_window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x + 60, y + 60}')
previous=
for round in $(seq 20); do
  focus_zenity
  opens "Open Launcher" LauncherPanel "$round"
  if [ -n "$previous" ] && [ $((round % 4)) -ne 1 ] && [ "$opened" = "$previous" ]; then
    fail "Open Launcher (round $round): the launcher's window was not made anew after it was given back"
  fi
  # Leaving it for the application hides it.
  xdotool mousemove --sync "$zx" "$zy" click 1
  within 60 unmapped "$opened" || fail "Open Launcher (round $round): a click in the application left the launcher shown"
  previous=$opened
  # Three rounds in four open on a window made anew.
  if [ $((round % 4)) -ne 0 ]; then
    from=$(lines)
    echo give-back >&4
    wait_for 'e["event"] == "given-back"' "$from" >/dev/null || fail "the driver did not give the windows back"
  fi
done

for item in "Settings...:settings" "About Quorbel:settings" "Send Feedback...:feedback"; do
  for round in 1 2 3; do
    focus_zenity
    opens "${item%%:*}" "${item##*:}" "$round"
    close_windows "$opened"
  done
done
echo "ok"
