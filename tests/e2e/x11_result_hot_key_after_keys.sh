#!/usr/bin/env bash
# The hot key pressed right after the keys that select, inside x11_session.sh: in a browser's
# textarea, Ctrl+Shift+Right selects the first word and the open-launcher hot key follows in the
# same xdotool command, 0, 10, 20 and 30 ms later (a user who holds Ctrl+Shift and presses Right,
# then Space). Each time the launcher's Home page comes up on the selected word, Explain runs on
# it, and Insert puts the answer in place of the word (the textarea read back from the page, its
# title carrying the text and the selection).
# Exits 77 (skipped) when the browser is not installed (scripts/install-test-apps).
# Usage: x11_result_hot_key_after_keys.sh <quorbel_result_driver> <quorbel-fake-backend> <insert.html>
#          firefox|chromium [delays in ms...]
set -euo pipefail
driver=$1
backend=$2
page=$3
browser=$4
shift 4
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0 10 20 30)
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
register_shortcuts

title() { xdotool getwindowname "$window" 2>/dev/null || true; }
# The page's title is "QuorbelInsert <the text, URI-encoded> <selection start> <selection end>".
page_selection() { python3 -c "import sys; t=sys.argv[1].split(' '); print(t[2], t[3]) if len(t) > 3 and t[2].isdigit() and t[3].isdigit() else print(0, 0)" "$(title)"; }
textarea() { python3 -c "import sys, urllib.parse; t=sys.argv[1].split(' '); print(urllib.parse.unquote(t[1]) if len(t) > 1 else '', end='')" "$(title)"; }
initial="india juliet kilo lima"
browser_in_front() {
  xdotool windowactivate "$window" 2>/dev/null || true
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]
}
textarea_is() { [ "$(textarea)" = "$1" ]; }
textarea_changed_from() { [ "$(textarea)" != "$1" ]; }
caret_at_start() { [ "$(page_selection)" = "0 0" ]; }
page_selected() { local s e; read -r s e <<<"$(page_selection)"; [ "$s" != "$e" ]; }
launcher_gone() { python3 -c "
import json, sys
events = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()[int(sys.argv[2]):]]
sys.exit(0 if any(e.get('event') == 'panel' and not e.get('present') for e in events) else 1)" "$out" "$1"; }

for delay in "${delays[@]}"; do
  # The launcher (unpinned) leaves as the browser comes to the front; the textarea is reset and
  # its caret put before the first word.
  within 60 browser_in_front || fail "$delay ms: the browser did not come to the front"
  launcher_left || fail "$delay ms: the launcher stayed on screen with the browser in front"
  xdotool mousemove 140 710 click 1
  within 60 textarea_is "$initial" || fail "$delay ms: the textarea was not reset: $(title)"
  xdotool mousemove 600 300 click 1
  within 60 eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]' || true
  xdotool key ctrl+Home
  within 60 caret_at_start || fail "$delay ms: the caret did not go before the first word: $(title)"
  before=$(textarea)

  # The selecting keys and the hot key in one command, as one hand types them.
  from=$(lines)
  xdotool key --delay "$delay" ctrl+shift+Right ctrl+shift+space
  wait_for 'e["event"] == "panel" and e["present"]' "$from" >/dev/null \
    || fail "$delay ms: the hot key did not bring up the launcher"
  # A busy browser may handle its keys after the launcher came up: the page's selection is
  # read once the page shows one (the program is then asked to have followed it).
  within 30 page_selected || fail "$delay ms: the keys selected nothing in the page: $(title)"
  start_end=$(page_selection)
  read -r s e <<<"$start_end"
  word=$(python3 -c "import sys; print(sys.argv[1][int(sys.argv[2]):int(sys.argv[3])], end='')" "$before" "$s" "$e")
  selected=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$word")
  home=$(report_when home "e.get('context') == $selected and e['focused']") \
    || fail "$delay ms: the Home page did not come up on the selected word $selected: $home"

  xdotool type --delay 60 expl
  report_when home 'e["search"] == "expl" and e["selected"] == "Explain"' >/dev/null \
    || fail "$delay ms: the typing did not narrow the list to Explain"
  from=$(lines)
  xdotool key Return
  n=$(wait_for 'e["event"] == "answer"' "$from") || fail "$delay ms: no answer"
  answer=$(line "$n")
  [ "$(field "$answer" insert)" != null ] || fail "$delay ms: no Insert button: $answer"
  settled_insert_button
  expected=$(python3 -c "
import json, sys
answer = json.loads(sys.argv[1])['text']; before = sys.argv[2]; start, end = map(int, sys.argv[3].split())
print(before[:start] + answer + before[end:], end='')" "$answer" "$before" "$start_end")
  xdotool mousemove "$ix" "$iy"
  sleep 0.2 # the pointer's arrival over the button, as a hand pauses (nothing is asserted on it)
  launcher_gone "$n" && fail "$delay ms: the launcher went away before Insert"
  from=$(lines)
  xdotool click 1
  within 60 textarea_changed_from "$before" || true
  # The insertion ends with the launcher taking the focus back, after the paste: it has it
  # before the next round brings the browser to the front, or it would take it from there.
  wait_for 'e["event"] == "clicked"' "$from" >/dev/null || fail "$delay ms: the click on Insert was not handled"
  got=$(textarea)
  [ "$got" = "$expected" ] \
    || fail "$delay ms: Insert did not replace the word: $(printf '%q' "${got:0:200}") (expected $(printf '%q' "${expected:0:200}"))"
  echo "$delay ms: the launcher came up on $selected and Insert replaced it"
done
# Every Insert went in: none was told as failed, nor taken for a lost paste.
! grep -E "Insert failed|The paste was not delivered in time" "$HOME/driver.err" || fail "an Insert was reported as not gone in"
echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
