#!/usr/bin/env bash
# Insert by paste into the window the selection is in, inside x11_session.sh: an editor with two
# windows in one process, the selection made in the newer one, a command run on it in the
# launcher and Insert clicked: the answer lands in that window, and the older window (the one a
# window manager brings forward for the process) is untouched.
# Usage: x11_result_insert_window.sh <quorbel_result_driver> <quorbel-fake-backend> <two_window_editor>
set -euo pipefail
driver=$1
backend=$2
editor=$3
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

start_backend "$backend"
start_driver "$driver"
# Started once the driver has turned accessibility on: Qt shows its widgets to it then.
"$editor" "$HOME/editor.json" >"$HOME/editor.log" 2>&1 &
editor_pid=$!
trap 'kill $editor_pid ${driver_pid:-} $backend_pid 2>/dev/null || true' EXIT
one=$(find_window --name '^QuorbelOne$') || fail "the first window did not come"
two=$(find_window --name '^QuorbelTwo$') || fail "the second window did not come"
id=$(basename "$editor")
start=$(lines)
echo "paste-into $id" >&4
wait_for 'e["event"] == "paste-into"' "$start" >/dev/null || fail "the driver did not take the paste list"

xdotool windowactivate --sync "$two"
# The keys select "hello" in the newer window; the editor writes down what it holds selected,
# so that a selection the program missed is told from keys that never selected anything.
editor_selected() { python3 -c "import json,sys; sys.exit(0 if json.load(open(sys.argv[1])).get('QuorbelTwoSelection') == sys.argv[2] else 1)" "$HOME/editor.json" "$1" 2>/dev/null; }
xdotool key ctrl+Home
from=$(lines)
xdotool keydown shift key Right Right Right Right Right keyup shift
within 60 editor_selected hello || fail "the keys did not select \"hello\" in the newer window: $(cat "$HOME/editor.json")"
n=$(wait_for 'e["event"] == "context" and e.get("text") == "hello"' "$from") \
  || fail "the program missed the selection the newer window holds: $(cat "$HOME/editor.json")"
context=$(line "$n")
[ "$(field "$context" byPaste)" = true ] || fail "the editor does not take answers by a paste: $context"
[ "$(field "$context" editable)" = true ] || fail "the editor's text is not editable: $context"

explain_selection
click_and_wait "$ix" "$iy"

# The editor writes its texts to the file as they change.
expected=$(python3 -c "import json,sys; print(json.loads(sys.argv[1])['text'] + ' world', end='')" "$answer")
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  python3 - "$HOME/editor.json" "$expected" <<'PY' && break
import json, sys
texts = json.load(open(sys.argv[1]))
sys.exit(0 if texts["QuorbelTwo"] == sys.argv[2] else 1)
PY
  sleep 0.1
done
python3 - "$HOME/editor.json" "$expected" <<'PY' || fail "the answer did not land in the newer window alone: $(cat "$HOME/editor.json")"
import json, sys
texts = json.load(open(sys.argv[1]))
ok = texts["QuorbelTwo"] == sys.argv[2] and texts["QuorbelOne"] == "hello world"
print("newer window:", repr(texts["QuorbelTwo"][:80]), "older window:", repr(texts["QuorbelOne"][:80]))
sys.exit(0 if ok else 1)
PY
grep -q '"present":false' "$out" && fail "the launcher panel went away on Insert"
echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
