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
echo shortcuts >&4
sleep 0.5

# home_where <python condition on e>: asks for the Home page until its report meets the
# condition (the program may still be handling the keys: the commands come on another
# channel than the keys, so a busy machine can answer first); prints the last report and
# fails (status 1) when the condition does not hold within 15 s.
home_where() {
  local deadline=$((SECONDS + 15)) start n report
  while :; do
    start=$(lines)
    echo home >&4
    n=$(wait_for 'e["event"] == "home"' "$start") || fail "the driver did not report the Home page"
    report=$(line "$n")
    if python3 -c 'import json, sys; e = json.loads(sys.argv[1]); sys.exit(0 if eval(sys.argv[2]) else 1)' \
        "$report" "$1"; then
      echo "$report"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || { echo "$report"; return 1; }
    sleep 0.2
  done
}

start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the shortcut did not bring up the launcher"
for round in 1 2 3 4; do
  # Typed as soon as the user would: the panel is on screen, nothing is waited for.
  sleep 0.3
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
    # The shortcut after a pause.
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
