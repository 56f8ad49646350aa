#!/usr/bin/env bash
# Insert by paste into a browser's textarea, inside x11_session.sh, with the program started as
# users start it: the quorbel binary against the fake backend, signed in through its welcome
# window (which turns the desktop's accessibility support on), its tray item, floating toolbar
# and launcher up. Then 20 rounds in a row as a user makes them: the textarea reset by the page's
# button, a click after its text and a drag over "bravo", the open-launcher hot key pressed as
# soon as the floating toolbar shows beside the selection (through the X server's grab, as a
# user's keyboard reaches it), Return as soon as the launcher has the keys (the Home page's first
# command, on the context it offers), Insert clicked once the answer is there, and the textarea
# read back from the page (its title carries the text). Each round must run the command on the
# selected word (the fake gateway's request log tells what it ran on: never the clipboard's text,
# which is the previous answer, the whole field or an earlier selection), offer Insert, and read
# back exactly: the answer in place of the word. Rounds that go wrong are counted by what went
# wrong, with the program's lines about that round's selection.
# Exits 77 (skipped) when the browser is not installed (scripts/install-test-apps).
# Every fourth round the window manager is held still across the hot key, with no window
# active, as a busy machine starves it in the middle of handing the focus to the launcher.
# QUORBEL_KEEP_LOG=<file> keeps the program's log in that file.
# Usage: x11_result_paste_browser.sh <quorbel> <quorbel-fake-backend> <xtest_drag>
#          <insert_lines.html> firefox|chromium [rounds]
set -euo pipefail
app=$1
backend=$2
drag=$3
page=$4
browser=$5
rounds=${6:-20}
log=$HOME/app.log
here=$(cd "$(dirname "$0")" && pwd)
# driver_lib.sh for its waits and the browser's profile; welcome_lib.sh, read after it, for the
# program, the fake backend and the welcome window (its fail and start_backend are the ones used).
. "$here/driver_lib.sh"
. "$here/welcome_lib.sh"

case $browser in
  firefox) command -v firefox-esr >/dev/null || { echo "firefox-esr is not installed"; exit 77; } ;;
  chromium) command -v chromium >/dev/null || { echo "chromium is not installed"; exit 77; } ;;
  *) echo "unknown browser $browser"; exit 2 ;;
esac

unlock_keyring
start_backend
trap 'kill ${browser_pid:-} ${app_pid:-} $backend_pid 2>/dev/null || true
  [ -z "${QUORBEL_KEEP_LOG:-}" ] || cp "$log" "$QUORBEL_KEEP_LOG" 2>/dev/null || true' EXIT

# The program's windows, by name: the launcher's starts with "Quorbel Launcher"; the floating toolbar is the
# other window it shows while a selection is made (tool tips aside).
program_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true; }
launcher_shown() {
  local w
  launcher=""
  for w in $(program_windows); do
    case $(xdotool getwindowname "$w" 2>/dev/null || true) in "Quorbel Launcher"*) launcher=$w; return 0 ;; esac
  done
  return 1
}
launcher_gone() { ! launcher_shown; }
launcher_has_keys() { launcher_shown && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$launcher" ]; }
toolbar_shown() {
  local w
  for w in $(program_windows); do
    case $(xdotool getwindowname "$w" 2>/dev/null || true) in "Quorbel Launcher"*) continue ;; esac
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP || return 0
  done
  return 1
}
toolbar_gone() { ! toolbar_shown; }
# The program's log from line $1 on.
log_from() { tail -n +"$1" "$log"; }
log_lines() { wc -l <"$log"; }
# Whether the program has begun to show its launcher since line $1 of its log.
launcher_asked_since() { log_from "$1" | grep -q "Showing the launcher"; }
# The gateway requests the fake backend has recorded: their count, and the last one's last user
# message (the command's instruction, then the text it ran on in a fenced block, then any
# requirements).
requests() { control_get "/__control/requests?endpoint=chatCompletions"; }
request_count() { requests | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))'; }
last_user_message() {
  requests | python3 -c '
import json, sys
body = json.loads(json.load(sys.stdin)[-1]["body"])
print([m["content"] for m in body["messages"] if m["role"] == "user"][-1], end="")'
}
# The text a prompt ($1) ran on: its fenced block; empty when it has none.
fenced() {
  python3 -c '
import sys
parts = sys.argv[1].split("\n```\n", 1)
print(parts[1].rsplit("\n```", 1)[0] if len(parts) == 2 and "\n```" in parts[1] else "", end="")' "$1"
}
more_requests_than() { [ "$(request_count)" -gt "$1" ]; }

# ---- the program, started as a user starts it the first time, signed in through its welcome
# window (its toolbar page turns the desktop's accessibility support on).
start_program
turn_to_page 4
sign_in
# The sign-in closes the welcome window and starts the services: the tray item, the floating
# toolbar's manager, the global shortcuts; the launcher opens. Esc hides it once it has the keys.
eventually launcher_has_keys || fail "the launcher did not come up with the keys after the sign-in"
xdotool key Escape
eventually launcher_gone || fail "Esc did not hide the launcher"

# ---- the browser, started after the program, as a user opens it while the program runs.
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
within 180 page_window || fail "$browser did not show the page: $(tail -20 "$HOME/browser.log")"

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
# Whether the page shows the word the drag goes over, "bravo", selected.
page_selects_word() { page_has_selection && [ "$start_end" = "6 11" ]; }
page_selection_settled() {
  local previous=$start_end
  page_has_selection && [ "$start_end" = "$previous" ]
}
# The Insert button drawn where it stood at the last look (the answer laid out and whole: the
# action bar is painted once the answer has ended); sets $ix $iy (its centre).
insert_button_settled() {
  local previous="${ix:-} ${iy:-}" at
  launcher_shown || return 1
  at=$(python3 "$here/insert_button.py" "$launcher") || { ix="" iy=""; return 1; }
  read -r ix iy <<<"$at"
  [ "$ix $iy" = "$previous" ]
}
# wait_insert_button <log line>: until the Insert button is drawn and settled, for up to a minute,
# or 10 s once the program has said after that line of its log that the answer offers no Insert.
wait_insert_button() {
  local deadline=$((SECONDS + 60)) told=""
  ix="" iy=""
  until insert_button_settled; do
    if [ -z "$told" ] && log_from "$1" | grep -q "No Insert: "; then
      told=1 deadline=$((SECONDS + 10))
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
# What the program logged about the round's selection and its answer's Insert button.
round_lines() { log_from "$1" | grep -E "Selection context published|No Insert: |Insert failed|paste" | sed 's/^/    /' || true; }

within 60 browser_in_front || fail "the browser did not come to the front"

exact=0 lost=0 noinsert=0 wrong=0 nocontext=0 hidden=0 wrongtext=0
for round in $(seq "$rounds"); do
  # The browser in front (the launcher, unpinned, leaves), the textarea reset by its page's button.
  round_began=$SECONDS
  round_log=$(($(log_lines) + 1))
  within 60 browser_in_front || fail "round $round: the browser did not come to the front"
  within 60 launcher_gone || fail "round $round: the launcher stayed on screen with the browser in front"
  xdotool mousemove 140 710 click 1
  within 60 textarea_is "$initial" || fail "round $round: the textarea was not reset: $(title)"
  before=$(textarea)

  # A click after the text, then a drag over "bravo", until the floating toolbar shows beside
  # the page's selection (the page loads and shows itself to accessibility in its own time: the
  # first round tries again).
  selected_shown=""
  for attempt in $(seq 10); do
    xdotool mousemove 900 100 click 1
    within 20 toolbar_gone || true
    "$drag" 160 60 253 60
    if within 20 page_has_selection && within 20 toolbar_shown; then selected_shown=1; break; fi
    sleep 1  # the page a moment to take the click before the next drag (pacing)
  done
  if [ -z "$selected_shown" ]; then
    nocontext=$((nocontext + 1)); echo "round $round: no toolbar beside the selection"; round_lines "$round_log"; continue
  fi
  # What the page itself has selected: the answer goes in place of that, and the command runs on
  # it. Its title follows the drag's selection events, which a busy browser may still be handling
  # as the toolbar shows (a title showing "brav" while the browser already tells "bravo"): it is
  # taken once it shows the word the drag went over, or, failing that, once two looks agree.
  within 20 page_selects_word || within 5 page_selection_settled || true
  selected=$(python3 -c "import sys; s, e = map(int, sys.argv[2].split()); print(sys.argv[1][s:e], end='')" \
    "$before" "$start_end")
  requested=$(request_count)

  # As soon as the toolbar shows beside the selection, the hot key; as soon as the launcher has
  # the keys, Return runs the Home page's first command on the context it offers.
  if [ $((round % 4)) = 0 ]; then
    # Every fourth round, a window manager starved by a busy machine in the middle of handing
    # the focus over: no window is active (it has cleared the browser's activation and not yet
    # named the launcher) while the program takes the hot key and its Ctrl and Shift let go.
    # Those are no input to any other application: the selection stays the context.
    shown_at=$(($(log_lines) + 1))
    kill -STOP "$X11_SESSION_WM_PID"
    xprop -root -f _NET_ACTIVE_WINDOW 32x -set _NET_ACTIVE_WINDOW 0
    xdotool key ctrl+shift+space
    within 60 launcher_asked_since "$shown_at" || true
    # The modifiers' turn comes on the program's main loop; the window manager stays still a
    # second more, as a starved one does.
    sleep 1
    kill -CONT "$X11_SESSION_WM_PID"
  else
    xdotool key ctrl+shift+space
  fi
  within 60 launcher_has_keys || fail "round $round: the hot key did not bring up the launcher with the keys"
  asked=$(($(log_lines) + 1))
  xdotool key Return
  within 60 more_requests_than "$requested" || fail "round $round: the command sent no request"
  prompt=$(last_user_message)
  ran_on=$(fenced "$prompt")
  # The fake gateway echoes the last user message.
  answer="echo: $prompt"
  # The text the command ran on is the selection, never the clipboard's (the previous answer,
  # which starts with "echo:"), the whole field's (which starts with "alpha") or an earlier
  # selection's.
  if [ "$ran_on" != "$selected" ]; then
    wrongtext=$((wrongtext + 1))
    echo "round $round: the command ran on $(printf '%q' "${ran_on:0:200}"), not on the selection $(printf '%q' "$selected") (its prompt: $(printf '%q' "${prompt:0:300}"))"
    round_lines "$round_log"
    continue
  fi
  if ! wait_insert_button "$asked"; then
    noinsert=$((noinsert + 1)); echo "round $round: no Insert button"; round_lines "$round_log"; continue
  fi
  page_has_selection || true
  expected=$(python3 -c "
import sys
answer = sys.argv[1]; before = sys.argv[2]; start, end = map(int, sys.argv[3].split())
print(before[:start] + answer + before[end:], end='')" "$answer" "$before" "$start_end")

  xdotool mousemove "$ix" "$iy"
  # The pointer's arrival over the button, as a user's hand would pause (nothing is asserted on it).
  sleep 0.2
  if ! launcher_shown; then
    hidden=$((hidden + 1)); echo "round $round: the launcher went away before Insert"; round_lines "$round_log"; continue
  fi
  began=$(date +%s%N)
  xdotool click 1
  within 60 textarea_changed_from "$before" || true
  got=$(textarea)
  ms=$(( ($(date +%s%N) - began) / 1000000 ))
  # The insertion ends with the launcher taking the keys back, after the paste: it has them
  # before the next round brings the browser to the front, or it would take them from there.
  within 60 launcher_has_keys || fail "round $round: the launcher did not take the keys back after Insert"
  if [ "$got" = "$expected" ]; then
    exact=$((exact + 1)); echo "round $round: exact (${ms} ms; the round took $((SECONDS - round_began)) s)"
  elif [ "$got" = "$before" ]; then
    lost=$((lost + 1)); echo "round $round: lost"; round_lines "$round_log"
  else
    wrong=$((wrong + 1))
    echo "round $round: other text: $(printf '%q' "${got:0:200}") (expected $(printf '%q' "${expected:0:200}"), the page's selection $start_end)"
    round_lines "$round_log"
  fi
done
# The delivery check tells a paste that went in from a lost one: an exact round is never
# reported as a paste not delivered.
undelivered=$(grep -c "The paste was not delivered in time" "$log" || true)
echo "$browser: $exact exact, $lost lost, $wrong other, $wrongtext run on other text, $noinsert without Insert, $nocontext without a selection, $hidden with the launcher gone before Insert, of $rounds; $undelivered reported as not delivered"
kill "$browser_pid" 2>/dev/null || true
stop_program "after the rounds"
[ "$exact" = "$rounds" ] || { echo "FAIL: not every round was exact"; exit 1; }
[ "$undelivered" = 0 ] || { echo "FAIL: pastes that went in were reported as not delivered"; exit 1; }
echo "ok"
