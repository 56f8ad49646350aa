#!/usr/bin/env bash
# A keyboard selection in an editor that shows nothing on the accessibility bus (its selection is
# the PRIMARY selection alone) and handles the keys late, as a busy machine makes it: held back
# while the keys are typed and let go after the read at the keys has given up waiting for a new
# selection, it takes PRIMARY then, and the program still gets the selected text.
# Usage: x11_selection_busy_editor.sh <quorbel_result_driver> <quorbel-fake-backend> <two_window_editor>
set -euo pipefail
driver=$1
backend=$2
editor=$3
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

start_backend "$backend"
start_driver "$driver"
# Pointed at an accessibility bus that is not there, Qt registers nowhere.
AT_SPI_BUS_ADDRESS=unix:path=$HOME/no-accessibility-bus "$editor" "$HOME/editor.json" >"$HOME/editor.log" 2>&1 &
editor_pid=$!
trap 'kill -CONT $editor_pid 2>/dev/null; kill $editor_pid ${driver_pid:-} $backend_pid 2>/dev/null || true' EXIT
find_window --name '^QuorbelOne$' >/dev/null || fail "the first window did not come"
two=$(find_window --name '^QuorbelTwo$') || fail "the second window did not come"

xdotool windowactivate --sync "$two"
editor_selected() { python3 -c "import json,sys; sys.exit(0 if json.load(open(sys.argv[1])).get('QuorbelTwoSelection') == sys.argv[2] else 1)" "$HOME/editor.json" "$1" 2>/dev/null; }
xdotool key ctrl+Home
from=$(lines)
# Held back for longer than the read at the keys waits for a new selection (a quarter of a
# second), and let go within the time the selection is followed after it.
kill -STOP "$editor_pid"
xdotool keydown shift key Right Right Right Right Right keyup shift
sleep 0.5
kill -CONT "$editor_pid"
within 60 editor_selected hello || fail "the keys did not select \"hello\": $(cat "$HOME/editor.json")"
wait_for 'e["event"] == "context" and e.get("text") == "hello"' "$from" >/dev/null \
  || fail "the program missed the selection the editor took late: $(cat "$HOME/editor.json")"
echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
