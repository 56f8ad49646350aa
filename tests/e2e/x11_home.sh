#!/usr/bin/env bash
# The launcher's Home page against a program nobody here wrote, inside x11_session.sh: a
# keyboard selection in zenity's editable text, the open-launcher shortcut pressed, the Home
# page up with that selection as its context and the search field taking the typing, a few
# letters of a menu's title narrowing the list, Return, and the Result page streaming the fake
# gateway's answer for that menu and that text.
# Usage: x11_home.sh <quorbel_result_driver> <quorbel-fake-backend>
set -euo pipefail
driver=$1
backend=$2
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

start_backend "$backend"

open_zenity $'hello world\nsecond line here\n'
start_driver "$driver"
echo shortcuts >&4
activate_zenity

# As at the program's start after a sign-in, the launcher has been open once (its context
# strip starts watching the selection then); Esc hides it again.
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the shortcut did not bring up the launcher"
sleep 0.5
start=$(lines)
xdotool key Escape
wait_for 'e["event"] == "panel" and not e["present"]' "$start" >/dev/null || fail "Esc did not hide the launcher"
xdotool windowactivate --sync "$zenity_window"
sleep 0.5

# Select "hello" with the keyboard.
xdotool key ctrl+Home
sleep 0.2
start=$(lines)
xdotool keydown shift key Right Right Right Right Right keyup shift
wait_for 'e["event"] == "context" and e.get("text") == "hello"' "$start" >/dev/null || fail "no selection context"

# The open-launcher shortcut brings up the Home page on that selection, ready for typing.
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the shortcut did not bring up the launcher"
ready=""
for _ in $(seq 20); do
  sleep 0.25
  start=$(lines)
  echo home >&4
  n=$(wait_for 'e["event"] == "home"' "$start") || fail "the driver did not report the Home page"
  if [ "$(field "$(line "$n")" context)" = hello ] && [ "$(field "$(line "$n")" focused)" = true ]; then
    ready=$n
    break
  fi
done
[ -n "$ready" ] || fail "the Home page did not come up on the selection with its search field focused: $(line "$n")"

# A few letters of a title narrow the list to it, highlighted.
xdotool type --delay 60 expl
sleep 0.5
start=$(lines)
echo home >&4
n=$(wait_for 'e["event"] == "home"' "$start") || fail "the driver did not report the Home page"
home=$(line "$n")
[ "$(field "$home" search)" = expl ] || fail "the typing did not reach the search field: $home"
[ "$(field "$home" selected)" = Explain ] || fail "Explain is not the highlighted entry: $home"

# Return runs it; the Result page streams the gateway's answer for that menu and that text.
start=$(lines)
xdotool key Return
n=$(wait_for 'e["event"] == "answer"' "$start") || fail "no answer"
answer=$(line "$n")
text=$(field "$answer" text)
case "$text" in
  "echo: Explain the following text."*hello*) ;;
  *) fail "unexpected answer: $answer" ;;
esac
[ "$(field "$answer" error)" = null ] || fail "the answer ended in an error: $answer"

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
