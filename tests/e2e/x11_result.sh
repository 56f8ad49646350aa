#!/usr/bin/env bash
# The Result page against a program nobody here wrote, inside x11_session.sh: a keyboard
# selection in zenity's editable text, a command opened on it in the launcher panel, the
# answer streamed from the fake gateway, Insert clicked, and zenity printing its text with
# the answer in place of the selection.
# Usage: x11_result.sh <quorbel_result_driver> <quorbel-fake-backend>
set -euo pipefail
driver=$1
backend=$2
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

start_backend "$backend"

open_zenity $'hello world\nsecond line here\n'
start_driver "$driver"
activate_zenity

# Select "hello" with the keyboard.
xdotool key ctrl+Home
sleep 0.2
start=$(lines)
xdotool keydown shift key Right Right Right Right Right keyup shift
n=$(wait_for 'e["event"] == "context" and e.get("text") == "hello"' "$start") || fail "no selection context"
[ "$(field "$(line "$n")" editable)" = true ] || fail "zenity's text is not editable: $(line "$n")"

# Explain it in the launcher; the answer streams in from the fake gateway.
start=$(lines)
echo 'open explain' >&4
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the launcher panel did not come up"
n=$(wait_for 'e["event"] == "answer"' "$start" 30) || fail "no answer"
answer=$(line "$n")
text=$(field "$answer" text)
case "$text" in
  echo:*hello*) ;;
  *) fail "unexpected answer: $answer" ;;
esac
insert=$(field "$answer" insert)
[ "$insert" != null ] || fail "no Insert button for an editable selection: $answer"
read -r ix iy < <(python3 -c "import json,sys; p=json.loads(sys.argv[1]); print(p[0], p[1])" "$insert")

# Insert: the answer replaces the selection; the panel stays up.
xdotool mousemove "$ix" "$iy"
sleep 0.3
xdotool click 1
sleep 1
grep -q '"present":false' "$out" && fail "the launcher panel went away on Insert"

# zenity prints its text when OK is pressed.
xdotool windowactivate --sync "$zenity_window"
sleep 0.3
xdotool key ctrl+Tab
sleep 0.2
xdotool key Tab
sleep 0.2
xdotool key Return
for _ in $(seq 50); do kill -0 "$zenity_pid" 2>/dev/null || break; sleep 0.1; done
python3 - "$HOME/zenity.out" "$answer" <<'PY' || fail "zenity printed another text: $(cat "$HOME/zenity.out")"
import json, sys
printed = open(sys.argv[1]).read()
answer = json.loads(sys.argv[2])["text"]
expected = answer + " world\nsecond line here\n"
if printed != expected:
    print("expected:", repr(expected))
    print("printed: ", repr(printed))
    sys.exit(1)
PY

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
