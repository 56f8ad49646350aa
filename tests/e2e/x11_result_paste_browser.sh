#!/usr/bin/env bash
# Insert by paste into a browser's textarea, inside x11_session.sh, as a user does it, 20 rounds
# in a row: the textarea reset by the page's button, a click after its text and a drag over
# "bravo", the open-launcher hot key pressed as soon as the selection is read (through the X
# server's grab, as a user's keyboard reaches it), Return as soon as the launcher has the keys
# (the Home page's first command, on the context it offers), Insert clicked once the answer is
# there, and the textarea read back from the page (its title carries the text). Each round must
# run the command on the selected word (never the clipboard's text, the whole field or an
# earlier selection), offer Insert, and read back exactly: the answer in place of the word. The
# window context's monitor runs, as in the program, following the browser's windows while the
# answers go in. The previous round's answer is on the clipboard (the paste put it there).
# Exits 77 (skipped) when the browser is not installed (scripts/install-test-apps).
# QUORBEL_KEEP_LOG=<file> keeps the program's log in that file.
# Usage: x11_result_paste_browser.sh <quorbel_result_driver> <quorbel-fake-backend> <xtest_drag>
#          <insert_lines.html> firefox|chromium [rounds]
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
# QUORBEL_KEEP_LOG=<file>: the program's log is kept there (the session's home goes with it).
trap 'kill ${browser_pid:-} ${driver_pid:-} $backend_pid 2>/dev/null || true
  [ -z "${QUORBEL_KEEP_LOG:-}" ] || cp "$HOME/driver.err" "$QUORBEL_KEEP_LOG" 2>/dev/null || true' EXIT
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
start_driver "$driver"
start=$(lines)
echo "paste-into $id" >&4
wait_for 'e["event"] == "paste-into"' "$start" >/dev/null || fail "the driver did not take the paste list"
echo "monitor-windows" >&4
# The services as the launch connects them: the floating toolbar beside selections, and the
# clipboard watched (the launcher offers its text).
start=$(lines)
echo "services" >&4
wait_for 'e["event"] == "services"' "$start" >/dev/null || fail "the driver did not connect the services"
register_shortcuts
# The browser started after the program, as a user opens it while the program runs.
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

page_window() { window=$(xdotool search --onlyvisible --name QuorbelInsert 2>/dev/null | head -1 || true); [ -n "$window" ]; }
within 180 page_window || { echo "FAIL: $browser did not show the page"; exit 1; }

title() { xdotool getwindowname "$window" 2>/dev/null || true; }
# The page's title is "QuorbelInsert <the text, URI-encoded> <selection start> <selection end>";
# the browser adds its own name.
page_selection() { python3 -c "import sys; t=sys.argv[1].split(' '); print(t[2], t[3]) if len(t) > 3 and t[2].isdigit() and t[3].isdigit() else print(0, 0)" "$(title)"; }
textarea() { python3 -c "import sys, urllib.parse; t=sys.argv[1].split(' '); print(urllib.parse.unquote(t[1]) if len(t) > 1 else '', end='')" "$(title)"; }
initial=$(printf "alpha bravo charlie\ndelta echo foxtrot")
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

exact=0 lost=0 noinsert=0 wrong=0 nocontext=0 hidden=0 wrongtext=0
for round in $(seq "$rounds"); do
  # The browser in front (the launcher, unpinned, leaves), the textarea reset by its page's button.
  round_began=$SECONDS
  within 60 browser_in_front || fail "round $round: the browser did not come to the front"
  launcher_left || fail "round $round: the launcher stayed on screen with the browser in front"
  xdotool mousemove 140 710 click 1
  within 60 textarea_is "$initial" || fail "round $round: the textarea was not reset: $(title)"
  before=$(textarea)

  # A click after the text, then a drag over "bravo" (the page loads and shows itself to
  # accessibility in its own time: the first round tries again).
  n=""
  for attempt in $(seq 10); do
    xdotool mousemove 900 100 click 1
    from=$(lines)
    "$drag" 160 60 253 60
    n=$(wait_for 'e["event"] == "context" and e.get("text")' "$from" 20) \
      && wait_for 'e["event"] == "toolbar" and e["visible"]' "$from" 20 >/dev/null && break
    sleep 1  # the page a moment to take the click before the next drag (pacing)
  done
  if [ -z "$n" ]; then nocontext=$((nocontext + 1)); echo "round $round: no selection"; continue; fi
  context=$(line "$n")
  [ "$(field "$context" byPaste)" = true ] || fail "round $round: $browser does not take answers by a paste: $context"
  if [ "$(field "$context" editable)" != true ]; then
    noinsert=$((noinsert + 1)); echo "round $round: the selection is not editable: $context"; continue
  fi
  # What the page itself has selected: the answer goes in place of that, and the command runs
  # on it.
  start_end="0 0"
  within 60 page_has_selection || true
  selected=$(python3 -c "import sys; s, e = map(int, sys.argv[2].split()); print(sys.argv[1][s:e], end='')" \
    "$before" "$start_end")

  # As soon as the toolbar shows beside the selection, the hot key; as soon as the launcher has the keys, Return
  # runs the Home page's first command on the context it offers.
  from=$(lines)
  xdotool key ctrl+shift+space
  wait_for 'e["event"] == "panel" and e["present"]' "$from" >/dev/null \
    || fail "round $round: the hot key did not bring up the launcher"
  launcher_active
  from=$(lines)
  xdotool key Return
  n=$(wait_for 'e["event"] == "answer"' "$from") || fail "round $round: no answer"
  answer=$(line "$n")
  # The text the command ran on is the selection, never the clipboard's, the whole field's or an
  # earlier selection's.
  ran_on=$(python3 -c 'import json, sys; d = json.loads(sys.argv[1]).get("data"); print("" if d is None else d, end="")' "$answer")
  if [ "$ran_on" != "$selected" ]; then
    wrongtext=$((wrongtext + 1))
    echo "round $round: the command ran on $(printf '%q' "${ran_on:0:200}"), not on the selection $(printf '%q' "$selected")"
    continue
  fi
  insert=$(field "$answer" insert)
  if [ "$insert" = null ]; then noinsert=$((noinsert + 1)); echo "round $round: no Insert button"; continue; fi
  settled_insert_button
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
echo "$browser: $exact exact, $lost lost, $wrong other, $wrongtext run on other text, $noinsert without Insert, $nocontext without a selection, $hidden with the launcher gone before Insert, of $rounds; $undelivered reported as not delivered"
grep -q '"present":false' "$out" || true
echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
[ "$exact" = "$rounds" ] || { echo "FAIL: not every round was exact"; exit 1; }
[ "$undelivered" = 0 ] || { echo "FAIL: pastes that went in were reported as not delivered"; exit 1; }
echo "ok"
