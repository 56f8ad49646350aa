#!/usr/bin/env bash
# The launcher shown again by the open-launcher shortcut with no other window in front, inside
# x11_session.sh: shortcut, typing, Esc, shortcut again, and the letters typed then land in the
# Home page's search field, every time, also when the shortcut follows Esc at once.
# Usage: x11_home_refocus.sh <quorbel_result_driver> <quorbel-fake-backend>
set -euo pipefail
driver=$1
backend=$2
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

start_backend "$backend"
trap 'kill ${driver_pid:-} $backend_pid 2>/dev/null || true' EXIT
start_driver "$driver"
register_shortcuts

# home_where <python condition on e>: the Home page's report once it meets the condition (the
# program may still be handling the keys).
home_where() { report_when home "$1"; }

start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the shortcut did not bring up the launcher"
for round in 1 2 3 4; do
  # Typed once the window manager has given the launcher the focus (the keys go to the window
  # holding it); that the search field inside then takes them is what each round checks.
  launcher_active
  letters=$(printf 'expl\nsumm\nexpl\nsumm\n' | sed -n "${round}p")
  xdotool type --delay 60 "$letters"
  home=$(home_where "e['search'] == '$letters'") || fail "round $round: the typing did not reach the search field: $home"
  [ "$(field "$home" focused)" = true ] || fail "round $round: the search field does not have the focus: $home"

  # Esc empties the search first, then hides the launcher.
  xdotool key Escape
  home=$(home_where "e['search'] == ''") || fail "round $round: Esc did not empty the search: $home"
  start=$(lines)
  case $round in
    # The shortcut right after Esc, as a quick hand does it: Qt still counts the panel that
    # has just been hidden as its focus window.
    1) xdotool key Escape ctrl+shift+space ;;
    # The same while the program is busy: the Esc (on Qt's connection) and the shortcut (on
    # the program's own) wait side by side and are read in one go; the shortcut still acts
    # after the Esc it followed.
    2) echo "stall 2500" >&4
       wait_for 'e["event"] == "stalling"' "$start" >/dev/null || fail "the driver did not stall"
       xdotool key Escape ctrl+shift+space ;;
    # The shortcut after a pause: a user's pace, on purpose; nothing is waited for by it (the
    # wait below is for the launcher to hide and come back).
    3) xdotool key Escape; sleep 1; xdotool key ctrl+shift+space ;;
    4) xdotool key Escape ;;
  esac
  n=$(wait_for 'e["event"] == "panel" and not e["present"]' "$start") || fail "round $round: Esc did not hide the launcher"
  [ "$round" = 4 ] && break
  wait_for 'e["event"] == "panel" and e["present"]' "$n" >/dev/null \
    || fail "round $round: the shortcut did not bring the launcher back"
done

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
