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

command -v tint2 >/dev/null || { echo "SKIP: no tint2 (scripts/install-test-apps installs it)"; exit 77; }

start_backend "$backend"
open_zenity "the application that had the focus"
# A panel that holds only the system tray, along the bottom of the screen.
cat >"$HOME/tint2rc" <<'EOF'
panel_items = S
panel_position = bottom center horizontal
panel_size = 100% 32
systray_icon_size = 24
EOF
tint2 -c "$HOME/tint2rc" >"$HOME/tint2.log" 2>&1 &
tint2_pid=$!
trap 'kill $zenity_pid ${driver_pid:-} $backend_pid $tint2_pid 2>/dev/null || true' EXIT
find_window --class tint2 >/dev/null || fail "tint2's panel did not come"

mkfifo "$HOME/commands"
"$driver" <"$HOME/commands" >"$out" 2>"$HOME/driver.err" &
driver_pid=$!
exec 4>"$HOME/commands"
wait_for 'e["event"] in ("started", "error")' >/dev/null || fail "the program did not start"
grep -q '"event":"started"' "$out" || fail "the program could not start"

# The tray shows the item (tint2 embeds it once it has taken the tray).
tray=$(report_when tray 'e["visible"] and e.get("centre")' 120) || fail "the tray does not show the item: $tray"
read -r tx ty < <(python3 -c 'import json, sys; print(*json.loads(sys.argv[1])["centre"])' "$tray")

# The window the driver reports with identifier $1, once it is shown; sets $shown.
window_of() {
  shown=$(python3 -c '
import json, sys
for w in json.loads(sys.argv[1])["windows"]:
    if w["id"] == sys.argv[2]:
        print(w["x11"])
        break' "$(report_when windows 'True')" "$1")
  [ -n "$shown" ]
}
# Whether X window $1 is mapped and the window manager's active window.
mapped_and_active() {
  xwininfo -id "$1" 2>/dev/null | grep -q IsViewable && [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
active_window() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null) || { echo none; return; }
  echo "$id ($(xdotool getwindowname "$id" 2>/dev/null || true))"
}

focus_zenity() {
  activate_zenity
  within 60 mapped_and_active "$zenity_window" || fail "zenity did not take the focus"
}

# choose <item>: opens the tray item's menu with a click on the icon and clicks <item> in it.
choose() {
  local report at
  # Pressed and let go as a hand does, not in the same instant.
  xdotool mousemove --sync "$tx" "$ty" mousedown 1 sleep 0.1 mouseup 1
  report=$(report_when menu 'e["open"]') || fail "the tray menu did not open: $report"
  at=$(python3 -c '
import json, sys
items = [i for i in json.loads(sys.argv[1])["items"] if i["text"] == sys.argv[2]]
print(*items[0]["centre"]) if items else None' "$report" "$1")
  [ -n "$at" ] || fail "the tray menu has no \"$1\": $report"
  read -r ix iy <<<"$at"
  xdotool mousemove --sync "$ix" "$iy" mousedown 1 sleep 0.1 mouseup 1
}

# opens <item> <identifier> <round>: chooses the item; the window it opens comes up, takes the
# focus and, 2 s later, is still mapped and active. Sets $opened to its X window.
opens() {
  choose "$1"
  within 120 window_of "$2" || fail "$1 (round $3): no window \"$2\" came"
  opened=$shown
  within 120 mapped_and_active "$opened" \
    || fail "$1 (round $3): its window did not take the focus: it is $(unmapped "$opened" && echo unmapped || echo mapped), the active window is $(active_window)"
  # A check that the focus stays, not a wait: a busy machine can only make it miss a fault.
  sleep 2
  mapped_and_active "$opened" \
    || fail "$1 (round $3): 2 s later its window is $(unmapped "$opened" && echo unmapped || echo "not active"), the active window is $(active_window)"
}

close_windows() {
  local from
  from=$(lines)
  echo close >&4
  wait_for 'e["event"] == "closed"' "$from" >/dev/null || fail "the driver did not close the windows"
  within 60 unmapped "$1" || fail "the window did not close"
}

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
from=$(lines)
echo sign-in >&4
wait_for 'e["event"] == "signed-in"' "$from" >/dev/null || fail "the sign-in did not succeed"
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
