#!/usr/bin/env bash
# The real desktop backend against programs nobody here wrote, inside x11_session.sh:
# - keyboard (Shift+arrows) and mouse-drag selections in zenity publish a context with that
#   text, bounds inside zenity's window (holding both lines of a two-line selection), editable,
#   and zenity's identifier;
# - writing "AXSelectedText" replaces the selection in zenity, and zenity prints the
#   edited text when its OK button is pressed;
# - a selection in xterm is read from PRIMARY, once: keys that select nothing there do not
#   bring it back; no Copy keystroke ever reaches xterm;
# - an application that executes itself again (the same process id, a new application on the
#   accessibility bus) is read as the new one, through accessibility, before and after;
# - Ctrl+Shift+Space reaches the open-launcher handler.
# Mouse drags go through xtest_drag: xdotool moves the pointer by warping it, which is no
# motion to applications (zenity would select nothing).
# Usage: x11_desktop.sh <quorbel_x11_driver> <xtest_drag> <reexec_editor>
set -euo pipefail
driver=$1
drag=$2
reexec=$3
out=$HOME/driver.jsonl
. "$(dirname "$0")/driver_lib.sh"
# The window's inner area in root coordinates: x y width height.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
inside() { # bounds-json geometry
  python3 -c "
import json, sys
b = json.loads(sys.argv[1]); x, y, w, h = map(float, sys.argv[2].split())
ok = b and b[2] > 0 and b[3] > 0 and b[0] >= x and b[1] >= y and b[0] + b[2] <= x + w and b[1] + b[3] <= y + h
sys.exit(0 if ok else 1)" "$1" "$2"
}
field() { python3 -c "import json,sys; print(json.dumps(json.loads(sys.argv[1]).get(sys.argv[2])))" "$1" "$2"; }

printf 'hello world\nsecond line here\n' > "$HOME/input.txt"
zenity --text-info --editable --filename="$HOME/input.txt" --title=QuorbelZenity >"$HOME/zenity.out" 2>/dev/null &
zenity_pid=$!
mkfifo "$HOME/commands"
"$driver" <"$HOME/commands" >"$out" 2>"$HOME/driver.err" &
driver_pid=$!
exec 4>"$HOME/commands"
trap 'kill $zenity_pid $driver_pid ${xterm_pid:-} ${reexec_pid:-} 2>/dev/null || true' EXIT

wait_for 'e["event"] == "ready"' >/dev/null || fail "the driver did not start"
grep -q '"trusted":true' "$out" || fail "accessibility could not be turned on"
zenity_window=$(find_window --name QuorbelZenity) || fail "zenity's window did not come"
# --sync returns once zenity is the active window; the keys sent after reach it in order.
xdotool windowactivate --sync "$zenity_window"
zenity_geometry=$(geometry "$zenity_window")

# Keyboard selection: Shift held, five Right arrows, Shift released.
xdotool key ctrl+Home
start=$(lines)
xdotool keydown shift key Right Right Right Right Right keyup shift
n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") || fail "no keyboard selection context"
context=$(line "$n")
[ "$(field "$context" text)" = '"hello"' ] || fail "keyboard selection text: $context"
[ "$(field "$context" isByMouse)" = false ] || fail "keyboard selection counted as mouse: $context"
[ "$(field "$context" editable)" = true ] || fail "zenity's text view not editable: $context"
[ "$(field "$context" bundleID)" = '"zenity"' ] || fail "zenity's identifier: $context"
bounds=$(field "$context" bounds)
inside "$bounds" "$zenity_geometry" || fail "bounds $bounds not inside zenity's window $zenity_geometry"

# A keyboard selection over two lines: its bounds hold both lines (GTK's box of a range is
# taken without the boxes of its first and last characters).
xdotool key ctrl+Home
start=$(lines)
xdotool keydown shift key Down Right keyup shift
n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") || fail "no two-line selection context"
context=$(line "$n")
[ "$(field "$context" text)" = '"hello world\ns"' ] || fail "two-line selection text: $context"
two_lines=$(field "$context" bounds)
inside "$two_lines" "$zenity_geometry" || fail "two-line bounds $two_lines not inside zenity's window"
python3 -c "
import json, sys
one, two = json.loads(sys.argv[1]), json.loads(sys.argv[2])
# As tall as two lines, from the first line's top, as wide as the first line at least.
ok = two[3] >= 1.8 * one[3] and abs(two[1] - one[1]) <= 1 and two[0] <= one[0] + 1 and two[2] >= one[2]
sys.exit(0 if ok else 1)" "$bounds" "$two_lines" || fail "two-line bounds $two_lines do not hold both lines (one line: $bounds)"

# Mouse drag along the first line, from its first character to past its end.
read -r bx by bw bh < <(python3 -c "import json,sys; b=json.loads(sys.argv[1]); print(int(b[0])+1, int(b[1]+b[3]/2), int(b[2]), int(b[3]))" "$bounds")
read -r zx zy zw zh <<<"$zenity_geometry"
# Pressing on a selection would drag that text away: collapse it first.
xdotool key ctrl+End
start=$(lines)
"$drag" "$bx" "$by" $((zx + zw - 30)) "$by"
n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") || fail "no mouse selection context"
context=$(line "$n")
[ "$(field "$context" text)" = '"hello world"' ] || fail "mouse selection text: $context"
[ "$(field "$context" isByMouse)" = true ] || fail "mouse selection not by mouse: $context"
[ "$(field "$context" editable)" = true ] || fail "mouse selection not editable: $context"
[ "$(field "$context" bundleID)" = '"zenity"' ] || fail "mouse selection identifier: $context"
inside "$(field "$context" bounds)" "$zenity_geometry" || fail "drag bounds not inside zenity's window: $context"

# Replace the selection through accessibility, then press OK: zenity prints its text.
start=$(lines)
echo 'write "Good morning, world"' >&4
n=$(wait_for 'e["event"] == "written"' "$start") || fail "the write was not answered"
[ "$(field "$(line "$n")" result)" = '"success (0)"' ] || fail "the write failed: $(line "$n")"
# Out of the text view (Ctrl+Tab), onto OK (Tab), press it: keys handled in their order.
xdotool key ctrl+Tab Tab Return
for _ in $(seq 600); do kill -0 "$zenity_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$zenity_pid" 2>/dev/null || fail "zenity did not end on OK"
printf 'Good morning, world\nsecond line here\n' > "$HOME/expected.txt"
diff "$HOME/expected.txt" "$HOME/zenity.out" || fail "zenity printed another text"

# A Qt editor that executes itself again: the same process id, a new application on the
# accessibility bus. Each of its selections is read through accessibility (no Copy is posted)
# from the application it is at that moment.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$reexec" "first editor text" "second editor text" 2>"$HOME/reexec.err" &
reexec_pid=$!
editor_state() { # what the editor's process is doing and what it printed
  echo "process:"; ps -o pid,stat,wchan:32,etime,args -p "$reexec_pid" 2>&1 || true
  echo "its log:"; tail -20 "$HOME/reexec.err" 2>&1 || true
}
select_start_of() { # window-id count: selects the first count characters by keyboard
  xdotool windowactivate --sync "$1"
  xdotool key ctrl+Home
  xdotool keydown shift
  for _ in $(seq "$2"); do xdotool key Right; done
  xdotool keyup shift
}
reexec_window=$(find_window --name '^QuorbelReexec: first') || fail "the editor's window did not come"
posted_before=$(grep -c '"posted"' "$out" || true)
for round in first second; do
  start=$(lines)
  select_start_of "$reexec_window" ${#round}
  n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") \
    || fail "no selection context in the $round editor"
  [ "$(field "$(line "$n")" text)" = "\"$round\"" ] || fail "$round editor's selection: $(line "$n")"
  [ "$(field "$(line "$n")" editable)" = true ] || fail "$round editor not editable: $(line "$n")"
  [ "$round" = first ] || break
  kill -USR1 "$reexec_pid"
  # A sanitizer build of a Qt program starts slowly on a loaded machine: up to a minute. The new
  # window is told apart by its title: its window id can be the old one's. Searched again and
  # again, not with --sync: a search fails outright when a window vanishes under it, as the old
  # one does.
  next=
  for _ in $(seq 600); do
    next=$(xdotool search --name '^QuorbelReexec: second' 2>/dev/null | head -1 || true)
    [ -n "$next" ] && break
    sleep 0.1
  done
  [ -n "$next" ] || fail "the editor did not come back after executing itself: $(editor_state)"
  kill -0 "$reexec_pid" || fail "the editor's process is gone"
  reexec_window=$next
done
posted_after=$(grep -c '"posted"' "$out" || true)
[ "$posted_before" = "$posted_after" ] || fail "a Copy was posted to the editor: its selection was not read through accessibility"
kill "$reexec_pid"

# xterm: no AT-SPI; its selection is the PRIMARY selection. Its shell notes every Ctrl+C.
xterm -title QuorbelXterm -geometry 60x8+40+40 -e sh -c \
  "trap 'echo interrupted >> \"$HOME/interrupts\"' INT; printf 'terminal words here\n'; touch \"$HOME/xterm.ready\"; while :; do sleep 1; done" &
xterm_pid=$!
xterm_window=$(find_window --name QuorbelXterm) || fail "xterm's window did not come"
xdotool windowactivate --sync "$xterm_window"
# The words are on screen once the shell has printed them.
for _ in $(seq 600); do [ -e "$HOME/xterm.ready" ] && break; sleep 0.1; done
[ -e "$HOME/xterm.ready" ] || fail "xterm's shell did not start"
read -r tx ty tw th < <(geometry "$xterm_window")
posted_before=$(grep -c '"posted"' "$out" || true)
# Double-click the first word (xterm selects words on double clicks).
xdotool mousemove --sync $((tx + 12)) $((ty + 8))
start=$(lines)
xdotool click --repeat 2 --delay 80 1
n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") || fail "no xterm selection context"
context=$(line "$n")
[ "$(field "$context" text)" = '"terminal"' ] || fail "xterm selection text: $context"
[ "$(field "$context" editable)" = false ] || fail "xterm counted as editable: $context"
# A drag over the whole first line.
start=$(lines)
"$drag" $((tx + 3)) $((ty + 8)) $((tx + 200)) $((ty + 8))
n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") || fail "no xterm drag context"
case "$(field "$(line "$n")" text)" in
  '"terminal words here'*) ;;
  *) fail "xterm drag text: $(line "$n")" ;;
esac
# Shift+Right selects nothing in xterm: the selection read before is not published again.
start=$(lines)
xdotool keydown shift key Right keyup shift
n=$(wait_for 'e["event"] == "context" and "absent" not in e and e.get("isByMouse") is False' "$start") \
  || fail "no keyboard read in xterm"
[ "$(field "$(line "$n")" text)" = null ] || fail "xterm's old selection was published again: $(line "$n")"
# A click without a selection (no PRIMARY owned by xterm's words any more is not required):
# the copy fallback must never be tried in a terminal.
xdotool click 1
# A check that nothing is posted: a busy machine can only make it miss a fault, never fail.
sleep 0.5
posted_after=$(grep -c '"posted"' "$out" || true)
[ "$posted_before" = "$posted_after" ] || fail "key events were posted while xterm was in front"
[ ! -e "$HOME/interrupts" ] || fail "xterm received Ctrl+C"

# The launcher's global shortcut, pressed in xterm.
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "launcher"' "$start" >/dev/null || fail "Ctrl+Shift+Space did not open the launcher"

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
