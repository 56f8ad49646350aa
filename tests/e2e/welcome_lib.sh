# Helpers of the first-launch scripts (run inside x11_session.sh): the fake backend, the program
# on a first launch, and its welcome window driven by its buttons. Source after setting $app,
# $backend and $log (the program's output); needs python3, xdotool and xwininfo.

fail() {
  echo "FAIL: $*"
  echo "--- program output"; tail -40 "$log" 2>/dev/null || true
  echo "--- backend output"; tail -10 "${backend_log:-}" 2>/dev/null || true
  exit 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
launcher_shows() { grep -c "Showing the launcher" "$log" || true; }
# launcher_shown_more_than <count>: whether the program has shown the launcher more often.
launcher_shown_more_than() { [ "$(launcher_shows)" -gt "$1" ]; }
visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true; }
# eventually <command...>: runs the command until it succeeds, for up to five minutes; status 1
# if it never did. Measured in time, not in tries: a sanitized program on a busy machine can
# take many seconds a step, and the limit only guards against a step that never comes.
eventually() {
  local deadline=$((SECONDS + 300))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The session goes to the keyring: an unlocked login keyring of its own, so no password prompt
# takes the keyboard.
unlock_keyring() {
  printf "%s" "quorbel-e2e" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 \
    || fail "gnome-keyring-daemon could not start"
}

# Sets $backend_port, $auth_port, $backend_pid and $backend_log.
start_backend() {
  backend_port=$(free_port)
  auth_port=$(free_port)
  backend_log=$HOME/backend.log
  "$backend" --backend-port "$backend_port" --auth-port "$auth_port" >"$backend_log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 600); do grep -q '^auth' "$backend_log" 2>/dev/null && break; sleep 0.1; done
  grep -q '^auth' "$backend_log" || fail "the fake backend did not start"
}

# Calls on the fake backend's control routes: control <path> <json body> (POST), and
# control_get <path> (prints the answer).
control() {
  curl -sf --cacert "$(sed -n 's/^ca //p' "$backend_log")" -H 'Content-Type: application/json' \
    -d "$2" "https://127.0.0.1:$backend_port$1" >/dev/null || fail "the fake backend refused $1"
}
control_get() {
  curl -sf --cacert "$(sed -n 's/^ca //p' "$backend_log")" "https://127.0.0.1:$backend_port$1" \
    || fail "the fake backend refused $1"
}

# Starts the program against the fake backend; sets $app_pid, $window (the welcome window,
# the first window it shows) and its geometry.
start_program() {
  QUORBEL_BACKEND_PORT=$backend_port QUORBEL_AUTH_PORT=$auth_port "$app" >"$log" 2>&1 &
  app_pid=$!
  # A sanitized build's start, with the desktop's accessibility support coming up, can take
  # a minute on a busy machine: the limit only guards against a start that never shows.
  # (A search that meets a window going away ends with an X error: it is made again.)
  eventually first_window || fail "no window on the first launch"
  geometry
}
first_window() { window=$(visible_windows | head -1); [ -n "$window" ]; }
geometry() {
  read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
}

# A click at a point of the window; what it does is waited for by its caller (each turn of a page
# is logged before the next click can be read, and keys typed after a click into a field reach
# the field in order).
click() { xdotool mousemove --sync $((x + $1)) $((y + $2)) click 1; }
# Waits until the program's window holds the focus (keys typed then go to it).
program_active() { [ "$(xdotool getactivewindow getwindowpid 2>/dev/null)" = "$app_pid" ]; }
wait_program_active() { eventually program_active || fail "no window of the program took the focus"; }
# The program logs each page it turns to; turning on the accessibility support can keep it
# busy for a while, so each step waits for the page it expects.
wait_page() { eventually grep -q "Welcome flow: page $1" "$log" || fail "the welcome window did not turn to page $1"; }

# Turns the welcome window from its first page to page $1 (2 to 4) by the buttons: each content
# page has its one button at the bottom centre.
turn_to_page() {
  click 400 546   # "Let's start!"
  wait_page 2
  [ "$1" -le 2 ] && return 0
  click 400 546   # "Continue"
  wait_page 3
  [ "$1" -le 3 ] && return 0
  # The toolbar page: "Turn On Accessibility" while the desktop's accessibility support is off
  # (turning it on here), then "Continue": the button reads it as soon as that click's handler,
  # which logs the turning on, has ended, before the next click is read. With the support
  # already on, the button reads "Continue" from the start.
  click 400 546
  eventually grep -Eq "Welcome flow: page 4|turned on the desktop's accessibility support" "$log" || true
  if ! grep -q "Welcome flow: page 4" "$log"; then
    grep -q "turned on the desktop's accessibility support" "$log" || fail "the accessibility support was not turned on"
    click 400 546
  fi
  wait_page 4
  geometry
}

# On the sign-in page: e-mail, password, "login" as the fixture user.
sign_in() {
  click 400 327
  xdotool type --delay 20 "test@quorbel.app"
  click 400 378
  xdotool type --delay 20 "correct horse"
  click 400 429
}

# Stops the program with SIGTERM ($1 names the moment); fails unless it ends with code 0, with
# no sanitizer report, and with no warning or error line (Qt's or its own) from the stop on.
stop_program() {
  local before code=0
  before=$(wc -l < "$log")
  kill -TERM "$app_pid"
  wait "$app_pid" || code=$?
  [ "$code" = 0 ] || fail "$1: the program ended with code $code after a stop"
  ! grep -Eq "AddressSanitizer|runtime error|pure virtual|terminate called" "$log" \
    || fail "$1: the program did not wind down cleanly"
  local after
  after=$(tail -n +$((before + 1)) "$log" | grep -E " (WARNING|ERROR) |QObject::|QThread|QSocketNotifier" || true)
  [ -z "$after" ] || fail "$1: warnings once the stop came: $after"
}
