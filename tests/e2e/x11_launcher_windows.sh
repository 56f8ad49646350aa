#!/usr/bin/env bash
# The launcher's windows under openbox, inside x11_session.sh, with a bright terminal behind
# everything: the launcher opened by its shortcut over zenity, its corners showing what lies
# beneath (no compositing manager runs; the screen is saved as PNGs), a stand-in compositing
# manager coming and going, the Home page's model list opened above the launcher and a model
# chosen with a click on its row, a click on the launcher's empty background leaving it as it
# was, a drag on it moving it, and the Result page's model list above the launcher, taking a
# click too.
# Usage: x11_launcher_windows.sh <quorbel_result_driver> <quorbel-fake-backend> <xtest_drag> <cm_owner>
# The PNGs go to $QUORBEL_SCREENSHOTS when it is set (the session's home is removed at its end).
set -euo pipefail
driver=$1
backend=$2
drag=$3
cm_owner=$4
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"
shots=${QUORBEL_SCREENSHOTS:-$HOME}
mkdir -p "$shots"

start_backend "$backend"

# The backdrop: a magenta terminal as large as the screen, under every other window.
xterm -bg '#ff00ff' -fg '#ff00ff' -geometry 220x70+0+0 -title QuorbelBackdrop &
backdrop_pid=$!
find_window --name QuorbelBackdrop >/dev/null || fail "the backdrop window did not come"
open_zenity $'hello world\nsecond line here\n'
trap 'kill $zenity_pid $backdrop_pid ${driver_pid:-} ${cm_pid:-} $backend_pid 2>/dev/null || true' EXIT
start_driver "$driver"
register_shortcuts
activate_zenity
n=$(select_hello) || fail "no selection context"

# windows_when <python condition on e>: the driver's windows report once it meets the condition.
windows_when() {
  local report
  report=$(report_when windows "$1") || fail "the windows never came to: $1; last: $report"
  echo "$report"
}
grab() {
  local from n
  from=$(lines)
  echo "grab $1" >&4
  n=$(wait_for 'e["event"] == "grabbed"' "$from") || fail "no screen grab"
  line "$n"
}
# grab_settled <path>: the screen once what it shows has settled: the windows uncovered by the
# launcher going away are drawn again by their programs in their own time, so grabs are taken
# until two in a row agree on the launcher's corners.
grab_settled() {
  local previous="" report
  for _ in $(seq 600); do
    report=$(grab "$1")
    [ -n "$previous" ] && [ "$(get "$report" corners)" = "$(get "$previous" corners)" ] && { echo "$report"; return 0; }
    previous=$report
    sleep 0.1
  done
  fail "the screen never settled: $report"
}
open_launcher() {
  local from
  from=$(lines)
  xdotool key ctrl+shift+space
  wait_for 'e["event"] == "panel" and e["present"]' "$from" >/dev/null || fail "the shortcut did not bring up the launcher"
  windows_when 'e["launcher"]["present"] and e["launcher"]["active"] and "background" in e' >/dev/null
}
# stands_above_in_stacking <window> <other>: the window after the other in the window manager's
# _NET_CLIENT_LIST_STACKING (bottom to top).
stands_above_in_stacking() {
  python3 - "$1" "$2" "$(xprop -root _NET_CLIENT_LIST_STACKING)" <<'PY'
import re, sys
window, other, listing = int(sys.argv[1], 0), int(sys.argv[2], 0), sys.argv[3]
order = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listing)]
if window not in order or other not in order:
    print("not listed:", hex(window), hex(other), listing)
    sys.exit(1)
sys.exit(0 if order.index(window) > order.index(other) else 1)
PY
}
click_at() { click_and_wait "$1" "$2"; }

# The model list of the current page: opened with a click on its selector, it stands above the
# launcher; a click on a row of another model chooses it. Sets $chosen to that model's name.
choose_other_model() {
  local w current launcher_id popover_id target
  w=$(windows_when '"selector" in e')
  launcher_id=$(get "$w" launcher.id)
  current=$(get "$w" "$1")
  click_at $(get "$w" selector)
  w=$(windows_when '"popover" in e and len(e["popover"]["rows"]) > 1')
  popover_id=$(get "$w" popover.id)
  stands_above_in_stacking "$popover_id" "$launcher_id" \
    || fail "the model list is not above the launcher in _NET_CLIENT_LIST_STACKING: $(xprop -root _NET_CLIENT_LIST_STACKING) ($w)"
  x_stands_above "$popover_id" "$launcher_id" || fail "the model list is stacked under the launcher: $w"
  [ "$(xprop -id "$popover_id" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*')" = "$(printf '0x%x' "$launcher_id")" ] \
    || fail "the model list is not transient for the launcher: $(xprop -id "$popover_id" WM_TRANSIENT_FOR)"
  grab "$shots/launcher_$2_models.png" >/dev/null
  target=$(python3 -c "
import json,sys
e=json.loads(sys.argv[1])
for row in e['popover']['rows']:
    if row['title'] != sys.argv[2]:
        print(row['title']); print(*row['at']); break" "$w" "$current")
  [ -n "$target" ] || fail "no other model to choose: $w"
  title=$(sed -n 1p <<<"$target")
  click_at $(sed -n 2p <<<"$target")
  windows_when "e.get(\"$1\") == $(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$title") and \"popover\" not in e" >/dev/null
  chosen=$title
}

# --- The launcher's corners show what lies beneath it (no compositing manager runs). The
# first showing places it; then it is seen hidden and shown at the same place.
open_launcher
w=$(windows_when 'e["launcher"]["present"]')
[ "$(get "$w" compositing)" = False ] || fail "a compositing manager runs: $w"
start=$(lines)
xdotool key Escape
wait_for 'e["event"] == "panel" and not e["present"]' "$start" >/dev/null || fail "Esc did not hide the launcher"
beneath=$(grab_settled "$shots/launcher_hidden.png")
open_launcher
# Grabbed once the launcher has painted: its pixels reach the X server ahead of the grab.
windows_when 'e["launcher"]["present"] and e["launcher"]["painted"]' >/dev/null
shown=$(grab "$shots/launcher_home.png")
[ "$(get "$shown" corners)" = "$(get "$beneath" corners)" ] \
  || fail "the launcher's corners do not show what lies beneath: $(get "$shown" corners) over $(get "$beneath" corners)"
case " $(get "$shown" corners) " in *" #000000 "*) fail "black corners: $shown" ;; esac
w=$(windows_when 'e["launcher"]["present"]')
[ "$(get "$w" launcher.shaped)" = True ] || fail "no window shape without a compositing manager: $w"

# --- A compositing manager starting and stopping: the shape goes and comes back.
"$cm_owner" >"$HOME/cm.out" &
cm_pid=$!
for _ in $(seq 600); do grep -q owned "$HOME/cm.out" 2>/dev/null && break; sleep 0.1; done
grep -q owned "$HOME/cm.out" || fail "the stand-in compositing manager did not take the selection"
windows_when 'e["compositing"] and not e["launcher"]["shaped"]' >/dev/null
kill "$cm_pid"; wait "$cm_pid" 2>/dev/null || true; cm_pid=
windows_when 'not e["compositing"] and e["launcher"]["shaped"]' >/dev/null

# --- Home: the action bar's model list above the launcher, a model chosen by a click on its row.
choose_other_model model home
echo "home: chose $chosen"
w=$(windows_when 'e["launcher"]["present"]')
[ "$(get "$w" launcher.active)" = True ] || fail "the launcher lost the focus to its model list: $w"

# --- A click on the launcher's empty background leaves it as it was.
w=$(windows_when '"background" in e')
frame=$(get "$w" launcher.frame)
read -r bx by < <(get "$w" background)
click_at "$bx" "$by"
# What is checked is that nothing happened: the window manager's reactions to the press (a
# move's pointer grab taking the focus, the panel hiding on it) get this long to show. A busy
# machine can only make the check miss a fault here, never fail a sound launcher.
sleep 1.5
w=$(windows_when 'True')
[ "$(get "$w" launcher.present)" = True ] || fail "a click on the background hid the launcher: $w"
[ "$(get "$w" launcher.frame)" = "$frame" ] || fail "a click on the background moved the launcher: $frame -> $w"
[ "$(get "$w" launcher.active)" = True ] || fail "a click on the background took the focus from the launcher: $w"

# --- A drag on the background moves it, and it stays shown where it was dropped.
from=$(lines)
"$drag" "$bx" "$by" $((bx - 150)) $((by - 100))
wait_for 'e["event"] == "clicked"' "$from" >/dev/null || fail "the drag's release was not handled"
read -r fx fy fw fh <<<"$frame"
w=$(report_when windows "e['launcher']['frame'] == [$((fx - 150)), $((fy - 100)), $fw, $fh]") \
  || fail "the drag did not move the launcher by (-150, -100) from $frame: $w"
[ "$(get "$w" launcher.present)" = True ] || fail "a drag on the background hid the launcher: $w"
[ "$(get "$w" launcher.active)" = True ] || fail "a drag on the background took the focus from the launcher: $w"
dropped=$(get "$w" launcher.frame)
grab "$shots/launcher_dropped.png" >/dev/null
# Hidden and shown again it opens where it was dropped.
start=$(lines)
xdotool key Escape
wait_for 'e["event"] == "panel" and not e["present"]' "$start" >/dev/null || fail "Esc did not hide the launcher"
open_launcher
w=$(windows_when 'e["launcher"]["present"]')
[ "$(get "$w" launcher.frame)" = "$dropped" ] || fail "shown again away from where it was dropped ($dropped): $w"

# --- The Result page: its header's model list above the launcher, a model chosen by a click.
start=$(lines)
echo 'open explain' >&4
wait_for 'e["event"] == "answer"' "$start" >/dev/null || fail "no answer"
choose_other_model resultModel result
echo "result: chose $chosen"
w=$(windows_when 'e["launcher"]["present"]')
[ "$(get "$w" launcher.active)" = True ] || fail "the launcher lost the focus to the Result page's model list: $w"

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
