#!/usr/bin/env bash
# "Update to Pro" on the Result page, inside x11_session.sh against the fake backend: a question
# asked in the launcher that the gateway answers with its "free_quota_exceeded" error shows the
# error's message with the button; a click on it hands the pricing page to the desktop's URL
# opener (xdg-open, a stand-in here that writes down what it is given) once, and leaves the
# launcher, its Result page, the conversation and the message as they were. The gateway's
# "quota_exceeded" shows its message without a button.
# The program runs as the user starts it: a first launch signed in on the welcome window (which
# turns on the desktop's accessibility support), then the next launch, whose launcher opens with
# the stored session; the button is found through the desktop's accessibility interface and
# clicked with the pointer.
# Usage: result_update_to_pro.sh <quorbel> <quorbel-fake-backend>
set -euo pipefail
app=$1
backend=$2
base=$HOME
log=$base/first.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/welcome_lib.sh"

# The desktop's URL opener, as the program finds it on PATH.
mkdir -p "$base/bin"
opened=$base/opened.txt
: >"$opened"
cat >"$base/bin/xdg-open" <<OPENER
#!/bin/sh
echo "\$*" >>"$opened"
OPENER
chmod +x "$base/bin/xdg-open"
export PATH=$base/bin:$PATH

unlock_keyring
start_backend
trap 'kill $backend_pid ${app_pid:-} 2>/dev/null || true' EXIT

start_program
turn_to_page 4
sign_in
eventually launcher_shown_more_than 0 || fail "the launcher did not open after the sign-in"
stop_program "after the sign-in"

# element_at <role> <name>: the centre "x y" on screen of the program's showing element with that
# role and name (the accessibility interface's names: "push button", "label").
element_at() {
  python3 - "$app_pid" "$1" "$2" <<'PY'
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(i)
    try:
        if application is None or application.get_process_id() != pid:
            continue
    except Exception:
        continue
    stack = [application]
    while stack:
        node = stack.pop()
        try:
            if node.get_role_name() == role and node.get_name() == name \
                    and node.get_state_set().contains(Atspi.StateType.SHOWING):
                box = node.get_extents(Atspi.CoordType.SCREEN)
                print(box.x + box.width // 2, box.y + box.height // 2)
                sys.exit(0)
            stack.extend(c for c in (node.get_child_at_index(j) for j in range(node.get_child_count())) if c)
        except Exception:
            pass
sys.exit(1)
PY
}
chat_requests() { control_get "/__control/requests?endpoint=chatCompletions" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))'; }

# ask <code> <message>: the gateway answers the next question with that error; the question is
# typed into the launcher's search field and sent with Return.
ask() {
  control /__control/reset '{}'
  control /__control/scenario '{"scenario": "error_body"}'
  control /__control/chat-error "{\"code\": \"$1\", \"message\": \"$2\", \"type\": \"quorbel\", \"status\": 429}"
  control_delete /__control/requests
  wait_program_active
  xdotool key ctrl+a
  xdotool type --delay 40 "why is the sky blue"
  xdotool key Return
  asked_message=$2
  eventually shows_message || fail "the Result page does not show the gateway's message \"$2\""
}
shows_message() { element_at label "$asked_message" >/dev/null; }
control_delete() {
  curl -sf -X DELETE --cacert "$(sed -n 's/^ca //p' "$backend_log")" "https://127.0.0.1:$backend_port$1" >/dev/null \
    || fail "the fake backend refused DELETE $1"
}

# The next launch: the launcher opens with the stored session.
log=$base/next.log
QUORBEL_BACKEND_PORT=$backend_port QUORBEL_AUTH_PORT=$auth_port "$app" >"$log" 2>&1 &
app_pid=$!
eventually launcher_shown_more_than 0 || fail "the launcher did not open with the stored session"

message="Free requests used up, please update to Pro plan"
ask free_quota_exceeded "$message"
at=$(element_at "push button" "Update to Pro") || fail "no \"Update to Pro\" button beside the message"
[ "$(chat_requests)" = 1 ] || fail "the question was sent $(chat_requests) times"
hides=$(grep -c "Hiding the panel" "$log" || true)
read -r bx by <<<"$at"
xdotool mousemove --sync "$bx" "$by" click 1
opened_once() { [ -s "$opened" ]; }
eventually opened_once || fail "the click handed nothing to the URL opener"
# The program answers the accessibility queries below on its main thread, after the click's
# handler and what that handler left for later.
# "#pricing" resolved against the web base URL, which has no path.
expected="https://127.0.0.1:$backend_port#pricing"
[ "$(cat "$opened")" = "$expected" ] || fail "the URL opener was given $(cat "$opened"), not $expected once"
grep -q "Opening the pricing page $expected" "$log" || fail "the program did not log the opening"
kill -0 "$app_pid" || fail "the program ended"
[ "$(grep -c "Hiding the panel" "$log" || true)" = "$hides" ] || fail "the launcher was hidden: $(grep "Hiding the panel" "$log" | tail -1)"
element_at label "$message" >/dev/null || fail "the message went away"
element_at "push button" "Update to Pro" >/dev/null || fail "the button went away"
[ "$(chat_requests)" = 1 ] || fail "the click sent the question again"
[ "$(wc -l <"$opened")" = 1 ] || fail "the URL opener ran more than once: $(cat "$opened")"

# Back to the Home page, and another question that the gateway refuses with "quota_exceeded":
# its message, without a button.
xdotool key Escape
quota="Monthly quota used up"
ask quota_exceeded "$quota"
! element_at "push button" "Update to Pro" >/dev/null || fail "\"quota_exceeded\" offers \"Update to Pro\""
! element_at "push button" "Login" >/dev/null || fail "\"quota_exceeded\" offers \"Login\""

stop_program "after Update to Pro"
echo "ok"
