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
register_shortcuts
activate_zenity

# As at the program's start after a sign-in, the launcher has been open once (its context
# strip starts watching the selection then); Esc hides it again.
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the shortcut did not bring up the launcher"
# Esc goes to the window holding the focus: the launcher, once it has it.
launcher_active
start=$(lines)
xdotool key Escape
wait_for 'e["event"] == "panel" and not e["present"]' "$start" >/dev/null || fail "Esc did not hide the launcher"
xdotool windowactivate --sync "$zenity_window"

# Select "hello" with the keyboard.
select_hello >/dev/null || fail "no selection context"

# The open-launcher shortcut brings up the Home page on that selection, ready for typing.
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the shortcut did not bring up the launcher"
home=$(report_when home 'e.get("context") == "hello" and e["focused"]') \
  || fail "the Home page did not come up on the selection with its search field focused: $home"
# The text of zenity's field comes in as the window item once zenity has answered, beside the
# selection, which stays chosen.
home=$(report_when home 'e.get("window") == "hello world\nsecond line here\n"') \
  || fail "the window item did not come with zenity's text: $home"
[ "$(field "$home" context)" = hello ] || fail "the window item took the choice from the selection: $home"

# A few letters of a title narrow the list to it, highlighted.
xdotool type --delay 60 expl
home=$(report_when home 'e["search"] == "expl"') || fail "the typing did not reach the search field: $home"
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
