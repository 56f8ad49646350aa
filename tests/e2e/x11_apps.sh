#!/usr/bin/env bash
# The real desktop backend against applications that are hard to read, inside x11_session.sh:
# - a Qt 6 text editor (FocusWriter) started before the program turned accessibility on:
#   its mouse selections are read from PRIMARY, which it owns through a hidden window;
# - Firefox ESR (firefox-first) and LibreOffice Writer (writer) started before the program, on
#   a desktop whose accessibility support is already on, their focus in a text before the
#   program starts (so no focus event ever tells it): the selections are read through
#   accessibility at once, with bounds (no simulated copy), and Firefox's textarea takes a
#   replacement;
# - Firefox ESR and Chromium on a local page (pages/selection.html): a word and a selection
#   across two paragraphs are read exactly, with the bounds of the selected words (not of the
#   paragraphs); keyboard selections in the textarea (Shift and arrow keys typed at once) are
#   read whole; a selection in the textarea is read as editable, and a replacement lands in
#   the textarea's text, read back through accessibility.
# The page and the editor put every character at a known place (fixed-width fonts).
# Exits 77 (skipped) when the applications are not installed (scripts/install-test-apps).
# Usage: x11_apps.sh <quorbel_x11_driver> <xtest_drag> <page.html>
#          [firefox|chromium|focuswriter|firefox-first|writer ...]
set -euo pipefail
driver=$1
drag=$2
page=$3
shift 3
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(focuswriter firefox-first writer firefox chromium)
has_case() { [[ " ${cases[*]} " == *" $1 "* ]]; }
for app in "${cases[@]}"; do
  case $app in
    firefox|firefox-first) command -v firefox-esr >/dev/null || { echo "firefox-esr is not installed"; exit 77; } ;;
    writer)
      command -v lowriter >/dev/null || { echo "libreoffice-writer is not installed"; exit 77; }
      ls /usr/lib/libreoffice/program/libvclplug_gtk3lo.so >/dev/null 2>&1 \
        || { echo "libreoffice-gtk3 is not installed"; exit 77; } ;;
    chromium|focuswriter) command -v "$app" >/dev/null || { echo "$app is not installed"; exit 77; } ;;
    *) echo "unknown case $app"; exit 2 ;;
  esac
done

out=$HOME/driver.jsonl
# The shared helpers (wait_for, lines, line); this script keeps its own fail and field.
. "$(dirname "$0")/driver_lib.sh"
: >"$out"
pids=()
# To stderr: it is also called inside command substitutions.
fail() {
  {
    echo "FAIL: $*"; echo "--- driver output"; cat "$out"; echo "--- driver log"; tail -30 "$HOME/driver.err" 2>/dev/null
    for log in "$HOME"/*.log; do echo "--- $log"; tail -15 "$log"; done
  } >&2
  exit 1
}
trap 'kill ${pids[*]:-} 2>/dev/null || true' EXIT

field() { python3 -c "import json,sys; print(json.dumps(json.loads(sys.argv[1]).get(sys.argv[2])))" "$1" "$2"; }
# Whether bounds (x y w h) lie within the box x0 y0 x1 y1 and reach across at least to x2 y2
# from x0' y0' (so they are the selected words' box: neither a block's nor nothing).
bounds_within() { # bounds-json x0 y0 x1 y1
  python3 -c "
import json, sys
b = json.loads(sys.argv[1]); x0, y0, x1, y1 = map(float, sys.argv[2:6])
ok = b is not None and b[2] > 0 and b[3] > 0 and b[0] >= x0 and b[1] >= y0 and b[0] + b[2] <= x1 and b[1] + b[3] <= y1
sys.exit(0 if ok else 1)" "$@"
}
# Reads one selection made by the command in "$@" and checks its text; prints the context.
selection_after() { # expected-text command...
  local expected=$1 start n context
  shift
  start=$(lines)
  "$@"
  n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start") || fail "no selection context after: $*"
  context=$(line "$n")
  [ "$(field "$context" text)" = "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$expected")" ] \
    || fail "selected text after '$*': $context (expected $expected)"
  echo "$context"
}
# The pointer rests a moment before the clicks, as a user's hand does.
double_click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool click --repeat 2 --delay 80 1; }
# The textarea: "india" read, editable, with its box, and a replacement that lands.
textarea_case() { # name
  local name=$1 context start n
  context=$(selection_after "india" double_click 100 225)
  [ "$(field "$context" editable)" = true ] || fail "$name textarea not editable: $context"
  bounds_within "$(field "$context" bounds)" 30 195 250 250 || fail "$name textarea bounds: $context"
  start=$(lines)
  echo 'replace "Zulu"' >&4
  n=$(wait_for 'e["event"] == "replaced"' "$start") || fail "$name: the replacement was not answered"
  case "$(field "$(line "$n")" outcome)" in
    '"written"'|'"pasted"') ;;
    *) fail "$name: the replacement failed: $(line "$n")" ;;
  esac
  local text="" deadline=$((SECONDS + 60))
  # The browser's page process tells accessibility of the new text later: read until it does.
  while :; do
    start=$(lines)
    echo value >&4
    n=$(wait_for 'e["event"] == "value"' "$start") || fail "$name: the textarea's text was not read"
    text=$(field "$(line "$n")" text)
    [ "$text" = '"Zulu juliet kilo lima"' ] || [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.25
  done
  [ "$text" = '"Zulu juliet kilo lima"' ] || fail "$name textarea after the replacement: $text"
  echo "$name: ok ($(field "$(line "$n")" event) $text)"
}
window_named() { # --name|--class pattern seconds
  local w deadline=$((SECONDS + $3))
  while :; do
    w=$(xdotool search --onlyvisible "$1" "$2" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}

# Asks the window manager to activate the window until it is the active one (openbox names
# a window active once it holds the input focus: keys sent after go to it), for up to a minute.
activate() { # window
  local deadline=$((SECONDS + 60))
  while :; do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    xdotool windowactivate "$1" 2>/dev/null || true
    sleep 0.5
  done
}
# Clicks an empty place of the page and waits until the selection is gone (pressing on a
# selection would drag it away instead of selecting anew).
clear_selection() {
  local start n deadline=$((SECONDS + 60))
  xdotool mousemove 700 600 click 1
  while :; do
    start=$(lines)
    echo read >&4
    n=$(wait_for 'e["event"] == "context"' "$start") || fail "the selection was not read"
    case "$(field "$(line "$n")" text)" in null|'""') return 0 ;; esac
    [ "$SECONDS" -lt "$deadline" ] || fail "the selection stayed after a click beside it: $(line "$n")"
    sleep 0.25
  done
}

# Starts Firefox on the page in a profile of its own (the folder given); sets $browser_pid.
start_firefox() { # profile-folder
  write_firefox_prefs "$1"
  firefox-esr --kiosk --no-remote --profile "$1" "file://$page" >"$1.log" 2>&1 &
  browser_pid=$!
  pids+=($browser_pid)
}

start_driver() {
  mkfifo "$HOME/commands"
  "$driver" <"$HOME/commands" >"$out" 2>"$HOME/driver.err" &
  pids+=($!)
  driver_pid=$!
  exec 4>"$HOME/commands"
  wait_for 'e["event"] == "ready"' >/dev/null || fail "the driver did not start"
  grep -q '"trusted":true' "$out" || fail "accessibility could not be turned on"
}

# ---- a Qt 6 editor started before the program ----------------------------------------------
if has_case focuswriter; then
  printf 'quebec romeo sierra tango\nuniform victor\n' >"$HOME/notes.txt"
  # FocusWriter keeps to one instance per user through a socket in the temporary folder: a
  # folder of this session's own keeps it from handing the file to one running elsewhere.
  mkdir -p "$HOME/tmp"
  TMPDIR=$HOME/tmp focuswriter "$HOME/notes.txt" >"$HOME/focuswriter.log" 2>&1 &
  pids+=($!)
  # A loaded machine takes its time to start a Qt application: waiting long costs nothing.
  # Shown, it has started: whether it has laid out its text yet is tried further on.
  editor=$(window_named --class focuswriter 180) || fail "FocusWriter did not open"
fi

# ---- Writer and Firefox started before the program, on a desktop with accessibility on ------
# As on a desktop where the program ran before: its accessibility support stays on.
if has_case writer || has_case firefox-first; then
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
fi
if has_case writer; then
  printf 'quebec romeo sierra tango\nuniform victor\n' >"$HOME/writer.txt"
  # Its accessibility comes with its GTK face.
  SAL_USE_VCLPLUGIN=gtk3 lowriter --norestore --nologo "-env:UserInstallation=file://$HOME/libreoffice" \
    "$HOME/writer.txt" >"$HOME/writer.log" 2>&1 &
  writer_pid=$!
  pids+=($writer_pid)
  writer=$(window_named --name 'writer.txt' 240) || fail "LibreOffice Writer did not open"
  activate "$writer" || fail "Writer's window was never activated"
  # The caret moved in its text before the program starts. The pause only arranges that this
  # has settled by then, which nothing outside the program can tell: a machine too slow for
  # it gives the program a late event to go by (an easier case), never a failure, as every
  # selection below starts from Ctrl+Home.
  sleep 3
  xdotool key ctrl+End
fi
if has_case firefox-first; then
  start_firefox "$HOME/firefox-first"
  first_firefox_pid=$browser_pid
  first_firefox=$(window_named --name QuorbelPage 180) || fail "Firefox did not show the page"
  activate "$first_firefox" || fail "Firefox's window was never activated"
  # The textarea takes the focus, and keeps it from here on: no focus event will tell the
  # program, which the page's words must not depend on either (they take the focus too).
  # The pauses only arrange that the page is laid out for the click and the focus has
  # settled before the program starts, which nothing outside the program can tell: a machine
  # too slow for them gives the program a late focus event (an easier case), never a
  # failure, as the selection below is made in the textarea by a double click.
  sleep 3
  xdotool mousemove 600 300 click 1
  sleep 2
fi
start_driver

# Whether the program posted no Copy (Ctrl+C) after line `after`.
copied_since() { # after
  python3 - "$out" "$1" <<'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()[int(sys.argv[2]):]
sys.exit(0 if any('"posted"' in l and json.loads(l).get("keyCode") == 8 for l in lines) else 1)
PY
}

if has_case firefox-first; then
  # Still the active window, its textarea focused since before the program started.
  start=$(lines)
  textarea_case firefox-first
  ! copied_since "$start" || fail "firefox-first: the selection was copied, not read: $(tail -5 "$out")"
  kill "$first_firefox_pid" 2>/dev/null || true
  wait "$first_firefox_pid" 2>/dev/null || true
fi

if has_case writer; then
  activate "$writer" || fail "Writer's window was never activated again"
  # Keyboard selections from the start of each line (the manager reads on the Shift release
  # after Shift+arrows): each read through accessibility, with bounds, the first one too.
  writer_select() { # expected keys-before count
    local context start
    start=$(lines)
    # A user's pause between moving the caret and selecting from it.
    context=$(selection_after "$1" bash -c "xdotool key $2; sleep 0.3; xdotool keydown shift; \
      for _ in \$(seq $3); do xdotool key Right; done; xdotool keyup shift")
    [ "$(field "$context" bounds)" != null ] || fail "Writer selection '$1' without bounds: $context"
    [ "$(field "$context" editable)" = true ] || fail "Writer selection '$1' not editable: $context"
    ! copied_since "$start" || fail "Writer: '$1' was copied, not read: $context"
  }
  writer_select quebec ctrl+Home 6
  writer_select uniform "ctrl+Home Down" 7
  echo "writer: ok"
  kill "$writer_pid" 2>/dev/null || true
  wait "$writer_pid" 2>/dev/null || true
fi

if has_case focuswriter; then
  activate "$editor" || fail "FocusWriter's window was never activated"
  # FocusWriter fills the screen and starts its text at (304, 79), 18 px a line. It shows its
  # window before it has laid out its text: the first word is tried until it is there (a
  # context of an earlier try arriving late is as good), for up to a minute.
  deadline=$((SECONDS + 60))
  while :; do
    start=$(lines)
    double_click 320 88
    n=$(wait_for 'e["event"] == "context" and e.get("text") is not None' "$start" 10) && break
    [ "$SECONDS" -lt "$deadline" ] || fail "FocusWriter's first word was never read"
    xdotool mousemove 700 600 click 1
    # Apart from the click beside, so the next two are taken as a double click of their own.
    sleep 1
  done
  [ "$(field "$(line "$n")" text)" = '"quebec"' ] || fail "FocusWriter word: $(line "$n")"
  context=$(selection_after "uniform victor" "$drag" 303 106 700 106)
  [ "$(field "$context" isByMouse)" = true ] || fail "FocusWriter drag not by mouse: $context"
  [ "$(field "$context" bundleID)" = '"focuswriter"' ] || fail "FocusWriter's identifier: $context"
  echo "focuswriter: ok"
fi

# ---- browsers -------------------------------------------------------------------------------
# Keyboard selections in the textarea ("india juliet kilo lima"), the arrow keys typed at once
# as a user types them: each whole selection is published, also where the browser shows the
# later arrow keys to accessibility only after the read at the Shift release (a shorter
# selection published first is then followed by the whole one).
keyboard_case() { # name
  local name=$1 count expected start n context
  # The browser handles the click, and the keys after it, in the order they were sent.
  xdotool mousemove 600 230 click 1
  for count in 2 3 4 5 2 3 4 5 6 7; do
    expected=$(echo "india juliet" | cut -c1-"$count")
    xdotool key ctrl+Home
    # A user's pauses: between moving the caret and selecting, and between two selections.
    sleep 0.2
    start=$(lines)
    # shellcheck disable=SC2046
    xdotool keydown shift key --delay 0 $(yes Right | head -n "$count") keyup shift
    n=$(wait_for "e['event'] == 'context' and e.get('text') == '$expected'" "$start") \
      || fail "$name: Shift and $count Right arrows did not publish '$expected'"
    context=$(line "$n")
    [ "$(field "$context" isByMouse)" = false ] || fail "$name: keyboard selection by mouse: $context"
    [ "$(field "$context" editable)" = true ] || fail "$name: keyboard selection not editable: $context"
    sleep 0.3
  done
  echo "$name: keyboard selections ok"
}

# The page's words: 32 px DejaVu Sans Mono from x = 40, 19.27 px a character; the first
# paragraph on y 40..78, the second on y 100..138, the textarea from y 200.
browser_case() { # name
  local name=$1 window context start n browser_pid
  case $name in
    firefox)
      start_firefox "$HOME/firefox"
      ;;
    chromium)
      # Chromium shows its pages to accessibility only when asked to.
      chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --password-store=basic --user-data-dir="$HOME/chromium" \
        --force-renderer-accessibility --kiosk "file://$page" >"$HOME/chromium.log" 2>&1 &
      browser_pid=$!
      pids+=($browser_pid)
      ;;
  esac
  window=$(window_named --name QuorbelPage 180) || fail "$name did not show the page"
  activate "$window" || fail "$name's window was never activated"

  # A word, by double click: exactly that word, and the box of the word. The browser shows
  # its window before its page is laid out and shown to accessibility: the word is tried
  # until it is read (a context of an earlier try arriving late is as good), for up to two
  # minutes: a browser starting on a busy machine takes its time.
  local deadline=$((SECONDS + 120))
  while :; do
    start=$(lines)
    double_click 180 60
    n=$(wait_for 'e["event"] == "context" and e.get("text")' "$start" 10) && break
    [ "$SECONDS" -lt "$deadline" ] || fail "no selection context after: double_click 180 60"
    clear_selection
  done
  context=$(line "$n")
  [ "$(field "$context" text)" = '"bravo"' ] || fail "selected text after 'double_click 180 60': $context (expected bravo)"
  bounds_within "$(field "$context" bounds)" 140 30 270 90 || fail "$name word bounds: $context"
  [ "$(field "$context" editable)" = false ] || fail "$name paragraph counted as editable: $context"

  # Across two paragraphs, by drag from the start of "bravo" to the end of "foxtrot"
  # (a click elsewhere first: pressing on a selection would drag it away). A busy browser
  # shows accessibility the drag's moves one after the other, some of them only after the
  # read at the release: a shorter selection, or none, may be published first, and is then
  # followed by the whole one.
  clear_selection
  start=$(lines)
  "$drag" 156 60 271 120
  n=$(wait_for "e['event'] == 'context' and e.get('text') == 'bravo charlie delta\\necho foxtrot'" "$start") \
    || fail "$name: the drag across two paragraphs did not publish 'bravo charlie delta' and 'echo foxtrot'"
  context=$(line "$n")
  bounds_within "$(field "$context" bounds)" 30 30 540 150 || fail "$name drag bounds: $context"
  python3 -c "import json,sys; b=json.loads(sys.argv[1]); sys.exit(0 if b[1] < 60 and b[1]+b[3] > 110 else 1)" \
    "$(field "$context" bounds)" || fail "$name drag bounds do not cover both lines: $context"

  keyboard_case "$name"
  textarea_case "$name"
  kill "$browser_pid" 2>/dev/null || true
  wait "$browser_pid" 2>/dev/null || true
}


for app in "${cases[@]}"; do
  case $app in
    firefox|chromium) browser_case "$app" ;;
  esac
done

echo quit >&4
wait "$driver_pid" || fail "the driver did not end cleanly"
echo "ok"
