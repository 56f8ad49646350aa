#!/usr/bin/env bash
# A stop (SIGTERM) at any moment of a first launch ends the program cleanly, inside
# x11_session.sh against the fake backend: on each page of the welcome window after the first
# (app_smoke.sh stops it on the first), and while an answer streams in the launcher after the
# sign-in. Each stop ends with code 0, no sanitizer report and no warning once it came.
# Usage: welcome_stops.sh <quorbel> <quorbel-fake-backend>
set -euo pipefail
app=$1
backend=$2
base=$HOME
log=$base/app.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/welcome_lib.sh"

unlock_keyring
start_backend
trap 'kill $backend_pid ${app_pid:-} 2>/dev/null || true' EXIT
# Each run is a first launch, in a home of its own (the keyring and the backend stay).
fresh_home() { export HOME=$base/$1; mkdir -p "$HOME"; log=$HOME/app.log; }

for page in 2 3 4; do
  fresh_home "page-$page"
  start_program
  turn_to_page "$page"
  # The user stays on the page a moment before the stop: a pace, on purpose; the stop must end
  # the program cleanly whatever it is doing by then.
  sleep 0.5
  stop_program "on page $page"
done

# After the sign-in the launcher opens; a question typed there is sent to the gateway, which
# holds the answer's stream open.
fresh_home streaming
start_program
turn_to_page 4
sign_in
eventually launcher_shown_more_than 0 || fail "the launcher did not open after the sign-in"
control /__control/scenario '{"scenario": "hang"}'
# The question is typed once the launcher holds the focus.
wait_program_active
xdotool type --delay 40 "why is the sky blue"
xdotool key Return
asked() { [ "$(control_get "/__control/requests?endpoint=chatCompletions")" != "[]" ]; }
eventually asked || fail "the launcher sent no question to the gateway"
# The answer's stream is open (the gateway holds it); the stop comes a moment into it, on
# purpose, and must end the program cleanly whatever it is doing by then.
sleep 0.5
stop_program "while an answer streams"
echo "ok"
