#!/usr/bin/env bash
# Insert by paste into a browser's textarea, inside x11_session.sh, as a user does it, 20 rounds
# in a row: the textarea reset, a drag over its first word, the open-launcher hot key pressed
# (through the X server's grab, as a user's keyboard reaches it), the launcher's Home page up on
# that selection, a few letters of the command typed and Return, Insert clicked once the answer
# is there, and the textarea read back from the page (its title carries the text). Each round
# must read back exactly: the answer in place of the word. The window context's monitor runs,
# as in the program, following the browser's windows while the answers go in.
# Exits 77 (skipped) when the browser is not installed (scripts/install-test-apps).
# With KEEP_TEXT=1 the textarea is not reset: each answer goes in before the earlier ones.
# Usage: x11_result_paste_browser.sh <quorbel_result_driver> <quorbel-fake-backend> <xtest_drag>
#          <insert.html> firefox|chromium [rounds]
set -euo pipefail
driver=$1
backend=$2
drag=$3
page=$4
browser=$5
rounds=${6:-20}
out=$HOME/driver.jsonl
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"

case $browser in
  firefox) command -v firefox-esr >/dev/null || { echo "firefox-esr is not installed"; exit 77; }; id=firefox-esr ;;
  chromium) command -v chromium >/dev/null || { echo "chromium is not installed"; exit 77; }; id=chromium ;;
  *) echo "unknown browser $browser"; exit 2 ;;
esac

start_backend "$backend"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
case $browser in
  firefox)
    write_firefox_prefs "$HOME/firefox"
    firefox-esr --kiosk --no-remote --profile "$HOME/firefox" "file://$page" >"$HOME/browser.log" 2>&1 &
    ;;
  chromium)
    # Chromium shows its pages to accessibility only when asked to.
    chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync --password-store=basic --user-data-dir="$HOME/chromium" \
      --force-renderer-accessibility --kiosk "file://$page" >"$HOME/browser.log" 2>&1 &
    ;;
esac
browser_pid=$!
trap 'kill $browser_pid ${driver_pid:-} $backend_pid 2>/dev/null || true' EXIT

page_window() { window=$(xdotool search --onlyvisible --name QuorbelInsert 2>/dev/null | head -1 || true); [ -n "$window" ]; }
within 180 page_window || { echo "FAIL: $browser did not show the page"; exit 1; }

start_driver "$driver"
start=$(lines)
echo "paste-into $id" >&4
wait_for 'e["event"] == "paste-into"' "$start" >/dev/null || fail "the driver did not take the paste list"
echo "monitor-windows" >&4
register_shortcuts

title() { xdotool getwindowname "$window" 2>/dev/null || true; }
# The page's title is "QuorbelInsert <the text, URI-encoded> <selection start> <selection end>";
# the browser adds its own name.
page_selection() { python3 -c "import sys; t=sys.argv[1].split(' '); print(t[2], t[3]) if len(t) > 3 and t[2].isdigit() and t[3].isdigit() else print(0, 0)" "$(title)"; }
textarea() { python3 -c "import sys, urllib.parse; t=sys.argv[1].split(' '); print(urllib.parse.unquote(t[1]) if len(t) > 1 else '', end='')" "$(title)"; }
initial="india juliet kilo lima"
browser_in_front() {
  xdotool windowactivate "$window" 2>/dev/null || true
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]
}
textarea_is() { [ "$(textarea)" = "$1" ]; }
textarea_changed_from() { [ "$(textarea)" != "$1" ]; }
page_has_selection() { start_end=$(page_selection); [ "${start_end% *}" != "${start_end#* }" ]; }

# As at the program's start after a sign-in, the launcher has been open once (its context strip
# starts following the selection then); Esc hides it again.
within 60 browser_in_front || fail "the browser did not come to the front"
start=$(lines)
xdotool key ctrl+shift+space
wait_for 'e["event"] == "panel" and e["present"]' "$start" >/dev/null || fail "the hot key did not bring up the launcher"
# Esc goes to the window holding the focus: the launcher, once it has it.
launcher_active
start=$(lines)
xdotool key Escape
wait_for 'e["event"] == "panel" and not e["present"]' "$start" >/dev/null || fail "Esc did not hide the launcher"

exact=0 lost=0 noinsert=0 wrong=0 nocontext=0 hidden=0
for round in $(seq "$rounds"); do
  # The browser in front (the launcher, unpinned, leaves), the textarea reset.
  round_began=$SECONDS
  within 60 browser_in_front || fail "round $round: the browser did not come to the front"
  launcher_left || fail "round $round: the launcher stayed on screen with the browser in front"
  if [ "${KEEP_TEXT:-0}" != 1 ]; then
    xdotool mousemove 140 710 click 1
    within 60 textarea_is "$initial" || fail "round $round: the textarea was not reset: $(title)"
  fi
  before=$(textarea)

  # A drag over "india" (the page loads and shows itself to accessibility in its own time:
  # the first round tries again).
  n=""
  for attempt in $(seq 10); do
    from=$(lines)
    "$drag" 44 60 142 60
    n=$(wait_for 'e["event"] == "context" and e.get("text")' "$from" 20) && break
    [ "${KEEP_TEXT:-0}" = 1 ] || xdotool mousemove 140 710 click 1
    sleep 1  # the page a moment to take the reset click before the next drag (pacing)
  done
  if [ -z "$n" ]; then nocontext=$((nocontext + 1)); echo "round $round: no selection"; continue; fi
  context=$(line "$n")
  [ "$(field "$context" byPaste)" = true ] || fail "round $round: $browser does not take answers by a paste: $context"
  if [ "$(field "$context" editable)" != true ]; then
    noinsert=$((noinsert + 1)); echo "round $round: the selection is not editable: $context"; continue
  fi

  # What the page itself has selected: the answer goes in place of that (the selection read may
  # lag behind the end of a drag on a busy machine, which is not what this test is about).
  start_end="0 0"
  within 60 page_has_selection || true

  # The browser settled as the window in front after the drag: the launcher opened while the
  # window manager still moves the focus would lose it at once.
  within 60 eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]' || true
  # A moment for the window manager to finish its own moves (pacing, nothing is asserted on it).
  sleep 0.5

  # The hot key brings up the Home page on the selection, its search field taking the typing.
  selected=$(python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])["text"]))' "$context")
  from=$(lines)
  xdotool key ctrl+shift+space
  wait_for 'e["event"] == "panel" and e["present"]' "$from" >/dev/null \
    || fail "round $round: the hot key did not bring up the launcher"
  home=$(report_when home "e.get('context') == $selected and e['focused']") \
    || fail "round $round: the Home page did not come up on the selection with its search field focused: $home"
  # A few letters of the command's title narrow the list to it, highlighted; Return runs it.
  xdotool type --delay 60 expl
  home=$(report_when home 'e["search"] == "expl" and e["selected"] == "Explain"') \
    || fail "round $round: the typing did not narrow the list to Explain: $home"
  from=$(lines)
  xdotool key Return
  n=$(wait_for 'e["event"] == "answer"' "$from") || fail "round $round: no answer"
  answer=$(line "$n")
  insert=$(field "$answer" insert)
  if [ "$insert" = null ]; then noinsert=$((noinsert + 1)); echo "round $round: no Insert button"; continue; fi
  settled_insert_button
  # The page's selection again, now that the drag is long over: a reading taken right after it
  # may have caught the selection while the drag still grew it.
  page_has_selection || true
  expected=$(python3 -c "
import json, sys
answer = json.loads(sys.argv[1])['text']; before = sys.argv[2]; start, end = map(int, sys.argv[3].split())
print(before[:start] + answer + before[end:], end='')" "$answer" "$before" "$start_end")

  xdotool mousemove "$ix" "$iy"
  # The pointer's arrival over the button, as a user's hand would pause (nothing is asserted on it).
  sleep 0.2
  if python3 -c "
import json, sys
events = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()[int(sys.argv[2]):]]
sys.exit(0 if any(e.get('event') == 'panel' and not e.get('present') for e in events) else 1)" "$out" "$n"; then
    hidden=$((hidden + 1)); echo "round $round: the launcher went away before Insert"; continue
  fi
  began=$(date +%s%N)
  from=$(lines)
  xdotool click 1
  within 60 textarea_changed_from "$before" || true
  got=$(textarea)
  ms=$(( ($(date +%s%N) - began) / 1000000 ))
  # The insertion ends with the launcher taking the focus back, after the paste: it has it
  # before the next round brings the browser to the front, or it would take it from there.
  wait_for 'e["event"] == "clicked"' "$from" >/dev/null || fail "round $round: the click on Insert was not handled"
  if [ "$got" = "$expected" ]; then
    exact=$((exact + 1)); echo "round $round: exact (${ms} ms; the round took $((SECONDS - round_began)) s)"
  elif [ "$got" = "$before" ]; then
    lost=$((lost + 1)); echo "round $round: lost"
  else
    wrong=$((wrong + 1)); echo "round $round: other text: $(printf '%q' "${got:0:200}") (expected $(printf '%q' "${expected:0:200}"), the page's selection $start_end)"
  fi
done
# The window monitor, reading in the background, followed the browser's window and textarea.
within 60 browser_in_front || true
xdotool mousemove 600 300 click 1
monitored=$(report_when window "e['application'] == '$id' and e['hasWindow'] and (e['title'] or '').startswith('QuorbelInsert') and e['hasTextControl']") \
  || monitored="not followed: $monitored"
echo "window monitor: $monitored"
case $monitored in "not followed"*) fail "the window monitor did not follow the browser: $monitored" ;; esac
# The delivery check tells a paste that went in from a lost one: an exact round is never
# reported as a paste not delivered (the program's log is the driver's stderr).
undelivered=$(grep -c "The paste was not delivered in time" "$HOME/driver.err" || true)
echo "$browser: $exact exact, $lost lost, $wrong other, $noinsert without Insert, $nocontext without a selection, $hidden with the launcher gone before Insert, of $rounds; $undelivered reported as not delivered"
grep -q '"present":false' "$out" || true
echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
[ "$exact" = "$rounds" ] || { echo "FAIL: not every round was exact"; exit 1; }
[ "$undelivered" = 0 ] || { echo "FAIL: pastes that went in were reported as not delivered"; exit 1; }
echo "ok"
