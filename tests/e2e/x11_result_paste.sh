#!/usr/bin/env bash
# Insert by paste against a real editor, inside x11_session.sh: zenity's editable text takes the
# answers by a paste (as the applications on the paste list do), a Result page answers on a
# keyboard selection, and Insert is clicked 20 times in a row. Each Insert hands the focus to
# zenity, pastes once the focus is there, and takes the focus back once the paste is delivered:
# zenity prints the answer 20 times, in place of the selection and then at the caret.
# Usage: x11_result_paste.sh <quorbel_result_driver> <quorbel-fake-backend>
set -euo pipefail
driver=$1
backend=$2
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

start_backend "$backend"

open_zenity $'hello world\n'
start_driver "$driver"
start=$(lines)
echo 'paste-into zenity' >&4
wait_for 'e["event"] == "paste-into"' "$start" >/dev/null || fail "the driver did not take the paste list"
activate_zenity

n=$(select_hello) || fail "no selection context"
[ "$(field "$(line "$n")" byPaste)" = true ] || fail "zenity does not take answers by a paste: $(line "$n")"

explain_selection

# One Insert at a time: the next click comes once the paste is delivered and the launcher has
# the focus again.
for _ in $(seq 20); do
  click_and_wait "$ix" "$iy"
done
grep -q '"present":false' "$out" && fail "the launcher panel went away on Insert"

xdotool windowactivate --sync "$zenity_window"
press_zenity_ok
python3 - "$HOME/zenity.out" "$answer" <<'PY' || fail "zenity printed another text: $(cat "$HOME/zenity.out")"
import json, sys
printed = open(sys.argv[1]).read()
answer = json.loads(sys.argv[2])["text"]
expected = answer * 20 + " world\n"
if printed != expected:
    print("pasted", printed.count(answer), "of 20")
    print("expected:", repr(expected[:300]))
    print("printed: ", repr(printed[:300]))
    sys.exit(1)
PY

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
