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
n=$(select_hello) || fail "no selection context"
[ "$(field "$(line "$n")" editable)" = true ] || fail "zenity's text is not editable: $(line "$n")"

# Explain it in the launcher; the answer streams in from the fake gateway.
explain_selection
text=$(field "$answer" text)
case "$text" in
  echo:*hello*) ;;
  *) fail "unexpected answer: $answer" ;;
esac

# Insert: the answer replaces the selection; the panel stays up.
click_and_wait "$ix" "$iy"
grep -q '"present":false' "$out" && fail "the launcher panel went away on Insert"

# zenity prints its text when OK is pressed.
xdotool windowactivate --sync "$zenity_window"
press_zenity_ok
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
