#!/usr/bin/env bash
# The floating toolbar on the real desktop backend, inside x11_session.sh, against zenity and
# xterm, with the chat going to the fake gateway:
# - a mouse selection in zenity shows the toolbar inside the screen beside the selection,
#   while zenity stays the active window with its selection intact (also when the toolbar
#   is hovered and clicked);
# - the scroll wheel in zenity hides the toolbar;
# - a gateway error shows the error view; a selection made again before its 5 s hide keeps
#   its toolbar;
# - Proofread from the tool row and from its shortcut replaces the selection in zenity (its
#   output when OK is pressed), and the toolbar hides afterwards;
# - pausing from the tray menu stops the toolbar appearing;
# - in xterm the toolbar offers no replace, and nothing is typed or written there (the
#   proofread shortcut says so);
# - the launcher's shortcut and Explain open the launcher, the toolbar and its tooltip go, and
#   the launcher stays out of the taskbar;
# - Explain opens the launcher's Result page for the selected text, and its answer streams in.
# Usage: toolbar_desktop.sh <quorbel_toolbar_driver> <xtest_drag>
set -euo pipefail
driver=$1
drag=$2
out=$HOME/toolbar.jsonl
# The shared helpers (wait_for, lines, line); this script keeps its own fail and field.
. "$(dirname "$0")/driver_lib.sh"
fail() { echo "FAIL: $*"; echo "--- driver output"; cat "$out"; echo "--- driver log"; tail -80 "$HOME/driver.err"; exit 1; }

geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
field() { python3 -c "import json,sys; print(json.dumps(json.loads(sys.argv[1]).get(sys.argv[2])))" "$1" "$2"; }
# The centre of the toolbar button whose tooltip starts with $2, from toolbar line $1.
button() {
  python3 -c "
import json, sys
e = json.loads(sys.argv[1])
for name, (x, y) in e['buttons'].items():
    if name.startswith(sys.argv[2]):
        print(x, y); sys.exit(0)
sys.exit(1)" "$1" "$2"
}
active_is_zenity() { [ "$(xdotool getactivewindow)" = "$zenity_window" ] || fail "zenity is not the active window: $1"; }
selected_is() {
  local start n
  start=$(lines)
  echo selected >&4
  n=$(wait_for 'e["event"] == "selected"' "$start") || fail "no selected-text answer"
  [ "$(field "$(line "$n")" text)" = "\"$1\"" ] || fail "$2: zenity's selection is $(line "$n")"
}
# Drags across zenity's first (or second) line; prints the toolbar line that follows.
select_line() { # row-number
  local start n y
  # The caret moves off the old selection first: the X server hands zenity the key before the
  # drag that follows it.
  xdotool key ctrl+End
  y=$((fy + fh / 2 + ($1 - 1) * fh))
  start=$(lines)
  "$drag" $((fx + 1)) "$y" $((zx + zw - 30)) "$y"
  n=$(wait_for 'e["event"] == "toolbar" and e["visible"]' "$start") || fail "no toolbar after selecting line $1"
  echo "$n"
}

printf 'hello world\nsecond line here\n' > "$HOME/input.txt"
zenity --text-info --editable --filename="$HOME/input.txt" --title=QuorbelZenity >"$HOME/zenity.out" 2>/dev/null &
zenity_pid=$!
mkfifo "$HOME/commands"
"$driver" <"$HOME/commands" >"$out" 2>"$HOME/driver.err" &
driver_pid=$!
exec 4>"$HOME/commands"
trap 'kill $zenity_pid $driver_pid ${xterm_pid:-} 2>/dev/null || true' EXIT

wait_for 'e["event"] == "ready"' 0 >/dev/null || fail "the driver did not start"
grep -q '"trusted":true' "$out" || fail "accessibility could not be turned on"
zenity_window=$(find_window --name QuorbelZenity) || fail "zenity's window did not come"
xdotool windowactivate --sync "$zenity_window"
read -r zx zy zw zh < <(geometry "$zenity_window")

# The first line's bounds, from a keyboard selection of its first word (the keys reach zenity
# in the order they were sent).
xdotool key ctrl+Home
start=$(lines)
xdotool keydown shift key Right Right Right Right Right keyup shift
n=$(wait_for 'e["event"] == "context" and e.get("text") == "hello"' "$start") || fail "no keyboard selection"
read -r fx fy fw fh < <(python3 -c "import json,sys; b=json.loads(sys.argv[1])['bounds']; print(int(b[0]), int(b[1]), int(b[2]), int(b[3]))" "$(line "$n")")

# 1. A mouse selection: the toolbar beside it, inside the screen; zenity keeps focus and selection.
n=$(select_line 1)
toolbar=$(line "$n")
python3 -c "
import json, sys
g = json.loads(sys.argv[1])['geometry']; fy, fh = int(sys.argv[2]), int(sys.argv[3])
x, y, w, h = g
assert x >= 0 and y >= 0 and x + w <= 1280 and y + h <= 800, ('outside the screen', g)
# Above the line's top edge or below its bottom edge, 10 points away.
assert abs((y + h) - (fy - 10)) <= 2 or abs(y - (fy + fh + 10)) <= 2, ('not beside the selection', g, fy, fh)
" "$toolbar" "$fy" "$fh" || fail "toolbar placement: $toolbar"
active_is_zenity "after showing the toolbar"
selected_is "hello world" "after showing the toolbar"
# Hovering the toolbar changes nothing either.
read -r bx by < <(button "$toolbar" "Translate to English and replace") || fail "no translate-and-replace button: $toolbar"
xdotool mousemove --sync "$bx" "$by"
# What is checked is that nothing happens while the pointer rests there: this is how long it
# rests. A busy machine can only make the check miss a fault, never fail a sound toolbar.
sleep 0.5
active_is_zenity "while hovering the toolbar"
selected_is "hello world" "while hovering the toolbar"

# 2. The scroll wheel in zenity hides the toolbar. It is turned where the drag ended, beside the
#    toolbar: a pointer far from the toolbar would hide it too, a moment later, and the wait
#    below could not tell that hide from the wheel's.
xdotool mousemove $((zx + zw - 30)) $((fy + fh / 2))
start=$(lines)
xdotool click 5
wait_for 'e["event"] == "toolbar" and not e["visible"]' "$start" >/dev/null || fail "scrolling did not hide the toolbar"

# 3. A gateway error: the error view; a selection made again keeps its toolbar past the 5 s hide.
echo "scenario error_body" >&4
n=$(select_line 1)
read -r px py < <(button "$(line "$n")" "Proofread and replace") || fail "no proofread button: $(line "$n")"
start=$(lines)
xdotool mousemove "$px" "$py" click 1
wait_for 'e["event"] == "error" and e["text"]' "$start" >/dev/null || fail "no error view"
active_is_zenity "after clicking the toolbar"
n=$(select_line 1)
shown_again=$(lines)
# Past the error's 5 s hide, which must not hide this toolbar: a check that nothing happens,
# which a busy machine can only make miss a fault.
sleep 6
! wait_for 'e["event"] == "toolbar" and not e["visible"]' "$shown_again" 0.5 >/dev/null \
  || fail "the error's delayed hide hid the toolbar shown for the new selection"

# 4. Proofread from the tool row replaces the selection; the toolbar hides.
echo "scenario normal" >&4
read -r px py < <(button "$(line "$n")" "Proofread and replace") || fail "no proofread button"
start=$(lines)
xdotool mousemove "$px" "$py" click 1
wait_for 'e["event"] == "written" and e["attribute"] == "AXSelectedText"' "$start" >/dev/null || fail "no write"
n=$(wait_for 'e["event"] == "written"' "$start") && [ "$(field "$(line "$n")" result)" = '"success (0)"' ] \
  || fail "the write failed: $(line "$n")"
wait_for 'e["event"] == "toolbar" and not e["visible"]' "$start" >/dev/null || fail "the toolbar stayed after the replace"
active_is_zenity "after the replace"

# 5. The same through the proofread shortcut, on the first line again (plain text now).
n=$(select_line 1)
start=$(lines)
xdotool key ctrl+shift+p
wait_for 'e["event"] == "written" and e["result"] == "success (0)"' "$start" >/dev/null \
  || fail "the proofread shortcut wrote nothing"
wait_for 'e["event"] == "toolbar" and not e["visible"]' "$start" >/dev/null || fail "the toolbar stayed after the shortcut"

# 6. Paused from the tray menu: no toolbar; resumed: it comes back.
echo pause >&4
wait_for 'e["event"] == "paused" and e["paused"]' >/dev/null || fail "the tray menu did not pause"
xdotool key ctrl+End
start=$(lines)
"$drag" $((fx + 1)) $((fy + fh / 2)) $((zx + zw - 30)) $((fy + fh / 2))
! wait_for 'e["event"] == "toolbar" and e["visible"]' "$start" 1.5 >/dev/null || fail "the toolbar showed while paused"
echo pause >&4
wait_for 'e["event"] == "paused" and not e["paused"]' >/dev/null || fail "the tray menu did not resume"
n=$(select_line 1)

# 7. The toolbar bypasses the window manager, so no taskbar or pager lists it. The launcher's
#    shortcut with the toolbar shown: the launcher takes the selection over and the toolbar's
#    showing ends; the launcher stays out of the taskbar.
# stacked <python condition on e>: the windows line once it meets the condition (the windows
# are shown and hidden in the program's and the window manager's own time); the last one
# after a minute.
stacked() {
  local deadline=$((SECONDS + 60)) start n
  while :; do
    start=$(lines)
    echo windows >&4
    n=$(wait_for 'e["event"] == "windows"' "$start") || fail "no windows answer"
    python3 -c 'import json, sys; e = json.loads(sys.argv[1]); sys.exit(0 if eval(sys.argv[2]) else 1)' \
      "$(line "$n")" "${1:-True}" && break
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  line "$n"
}
windows=$(stacked 'e["toolbar"] != 0')
toolbar_window=$(field "$windows" toolbar)
[ "$toolbar_window" != 0 ] || fail "the toolbar is not shown: $windows"
x_override_redirect "$toolbar_window" || fail "the toolbar is a window the window manager lists"
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "launcher"' "$start" >/dev/null || fail "the shortcut did not open the launcher"
windows=$(stacked 'e["launcher"] != 0 and e["toolbar"] == 0')
launcher_window=$(field "$windows" launcher)
[ "$launcher_window" != 0 ] || fail "the launcher is not shown: $windows"
[ "$(field "$windows" toolbar)" = 0 ] || fail "the toolbar stayed on screen under the launcher: $windows"
x_skips_taskbar "$launcher_window" || fail "the launcher shows in the taskbar: $(xprop -id "$launcher_window" _NET_WM_STATE)"
# Esc goes to the window holding the focus: the launcher, once it has it.
stacked 'e["launcherActive"]' >/dev/null
xdotool key Escape
stacked 'e["launcher"] == 0' >/dev/null
# 7b. Closed with Esc, the launcher leaves nothing behind: the next new mouse selection, made
#     with the mouse alone, shows the toolbar beside it, three times in a row.
for round in 1 2 3; do
  row=$((round % 2 + 1))
  y=$((fy + fh / 2 + (row - 1) * fh))
  start=$(lines)
  "$drag" $((fx + 1)) "$y" $((zx + zw - 30)) "$y"
  n=$(wait_for 'e["event"] == "toolbar" and e["visible"]' "$start") \
    || fail "no toolbar for the mouse selection after the launcher closed with Esc (round $round)"
  start=$(lines)
  xdotool key ctrl+shift+space
  wait_for 'e["event"] == "launcher"' "$start" >/dev/null || fail "the shortcut did not open the launcher (round $round)"
  windows=$(stacked 'e["launcherActive"]')
  python3 -c 'import json, sys; sys.exit(0 if json.loads(sys.argv[1])["launcherActive"] else 1)' "$windows" \
    || fail "the launcher did not take the focus (round $round): $windows"
  xdotool key Escape
  windows=$(stacked 'e["launcher"] == 0')
  [ "$(field "$windows" launcher)" = 0 ] || fail "Esc did not hide the launcher (round $round): $windows"
done
xdotool windowactivate --sync "$zenity_window"
n=$(select_line 1)

# 8. Explain opens the launcher with a Result page for the selected text; the toolbar and its
#    tooltip go.
read -r ex ey < <(button "$(line "$n")" "Explain") || fail "no explain button"
start=$(lines)
xdotool mousemove --sync "$ex" "$ey"
# A user's pace, on purpose: the click comes while the tooltip is still waiting for its delay.
# Nothing is asserted to have happened by then.
sleep 0.5
xdotool click 1
wait_for 'e["event"] == "launcher"' "$start" >/dev/null || fail "Explain did not open the launcher"
# The launcher takes the focus once the window manager has shown it: it has it before zenity is
# brought back below, or it would take the focus from zenity then.
windows=$(stacked 'e["launcher"] != 0 and e["launcherActive"]')
launcher_window=$(field "$windows" launcher)
[ "$launcher_window" != 0 ] || fail "the launcher is not shown after Explain: $windows"
[ "$(field "$windows" launcherActive)" = true ] || fail "the launcher did not take the focus after Explain: $windows"
# Past the tooltip's delay, counted from the pointer's arrival on the button: nothing of the
# toolbar comes up over the launcher. A check that nothing happens: a busy machine can only
# make it miss a fault.
sleep 1
windows=$(stacked 'e["toolbar"] == 0 and e["tooltip"] == 0')
for other in toolbar tooltip; do
  [ "$(field "$windows" "$other")" = 0 ] || fail "the $other stands on screen with the launcher after Explain: $windows"
done
# The text the toolbar was shown for: the last selection before its showing.
selected=$(head -n "$n" "$out" | python3 -c "
import json, sys
texts = [e.get('text') for e in map(json.loads, sys.stdin) if e['event'] == 'context' and e.get('text')]
print(json.dumps(texts[-1]))")
n=$(wait_for 'e["event"] == "page" and e["id"] == "Result" and e.get("command") == "Explain"' "$start") \
  || fail "Explain did not push a Result page"
[ "$(field "$(line "$n")" text)" = "$selected" ] || fail "the Result page is not for the selected text: $(line "$n")"
# The fake gateway echoes the request, whose instruction names the command.
n=$(wait_for 'e["event"] == "answer"' "$start") || fail "the Result page's answer did not finish"
python3 -c "import json,sys; e=json.loads(sys.argv[1]); sys.exit(0 if e['text'].startswith('echo: Explain') and 'error' not in e else 1)" "$(line "$n")" \
  || fail "the Result page's answer: $(line "$n")"

# zenity prints its text when OK is pressed: two selections were replaced by the fake's answers
# (the fake echoes the whole request, the original text included).
xdotool windowactivate --sync "$zenity_window"
# Left for zenity, the launcher hides; the keys that press OK go to zenity.
windows=$(stacked 'e["launcher"] == 0')
[ "$(field "$windows" launcher)" = 0 ] || fail "the launcher stayed on screen with zenity in front: $windows"
press_zenity_ok
[ "$(grep -c '^echo: ' "$HOME/zenity.out")" = 2 ] || { cat "$HOME/zenity.out"; fail "zenity did not print two replaced lines"; }
head -1 "$HOME/zenity.out" | grep -q '^echo: ' || { cat "$HOME/zenity.out"; fail "the first line was not replaced"; }

# 9. xterm: no replace offered, nothing typed or written, also by the shortcut, which says so.
xterm -title QuorbelXterm -geometry 60x8+40+40 -e sh -c \
  "trap 'echo interrupted >> \"$HOME/interrupts\"' INT; printf 'terminal words here\n'; touch \"$HOME/xterm.ready\"; while :; do sleep 1; done" &
xterm_pid=$!
xterm_window=$(find_window --name QuorbelXterm) || fail "xterm's window did not come"
xdotool windowactivate --sync "$xterm_window"
# The words are on screen once the shell has printed them.
for _ in $(seq 600); do [ -e "$HOME/xterm.ready" ] && break; sleep 0.1; done
[ -e "$HOME/xterm.ready" ] || fail "xterm's shell did not start"
read -r tx ty tw th < <(geometry "$xterm_window")
posted_before=$(grep -c '"posted"\|"written"' "$out" || true)
start=$(lines)
"$drag" $((tx + 3)) $((ty + 8)) $((tx + 200)) $((ty + 8))
n=$(wait_for 'e["event"] == "toolbar" and e["visible"]' "$start") || fail "no toolbar in xterm"
! grep -q 'replace' <<<"$(field "$(line "$n")" buttons)" || fail "xterm's toolbar offers a replace: $(line "$n")"
start=$(lines)
xdotool key ctrl+shift+p
wait_for 'e["event"] == "error" and e["text"] == "This text cannot be edited, nothing was replaced"' "$start" >/dev/null \
  || fail "the proofread shortcut in xterm did not say that nothing was replaced"
# A check that nothing is posted or written: a busy machine can only make it miss a fault.
sleep 1.5
posted_after=$(grep -c '"posted"\|"written"' "$out" || true)
[ "$posted_before" = "$posted_after" ] || fail "key events were posted or text written while xterm was in front"
[ ! -e "$HOME/interrupts" ] || fail "xterm received Ctrl+C"

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
