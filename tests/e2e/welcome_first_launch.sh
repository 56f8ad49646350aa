#!/usr/bin/env bash
# The first launch, inside x11_session.sh, against the fake backend:
# - the program shows the welcome window (800 × 600) and nothing else: no sign-in window, no
#   launcher, no global shortcut;
# - its pages are driven by their buttons; the last one signs in as the fixture user;
# - the window carries the program's name, and the autostart entry exists as the "Start at
#   login" switch reads on;
# - the sign-in closes (and destroys) the window and starts the services: the launcher opens,
#   out of the taskbar, and the open-launcher shortcut (Ctrl+Shift+Space) works.
# Usage: welcome_first_launch.sh <quorbel> <quorbel-fake-backend>
set -euo pipefail
app=$1
backend=$2
log=$HOME/app.log
fail() {
  echo "FAIL: $*"
  echo "--- program output"; tail -40 "$log" 2>/dev/null || true
  echo "--- backend output"; tail -10 "$HOME/backend.log" 2>/dev/null || true
  exit 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
launcher_shows() { grep -c "Showing the launcher" "$log" || true; }
visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true; }

# The session goes to the keyring: an unlocked login keyring of its own, so no password
# prompt takes the keyboard.
printf "%s" "quorbel-e2e" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 \
  || fail "gnome-keyring-daemon could not start"

backend_port=$(free_port)
auth_port=$(free_port)
"$backend" --backend-port "$backend_port" --auth-port "$auth_port" >"$HOME/backend.log" 2>&1 &
backend_pid=$!
trap 'kill $backend_pid ${app_pid:-} 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^auth' "$HOME/backend.log" 2>/dev/null && break; sleep 0.1; done
grep -q '^auth' "$HOME/backend.log" || fail "the fake backend did not start"

QUORBEL_BACKEND_PORT=$backend_port QUORBEL_AUTH_PORT=$auth_port "$app" >"$log" 2>&1 &
app_pid=$!

# The welcome window, and after a while still nothing else.
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" | head -1) || fail "no window on the first launch"
sleep 3
kill -0 "$app_pid" || fail "the program exited"
[ "$(visible_windows | wc -l)" = 1 ] || fail "more than the welcome window is shown: $(visible_windows | tr '\n' ' ')"
geometry() {
  read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
}
geometry
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "the welcome window is ${w}x${h}, not 800x600"
[ "$(launcher_shows)" = 0 ] || fail "the launcher opened before the sign-in"
# Its title is left empty: the desktop shows the program's name.
xprop -id "$window" _NET_WM_NAME | grep -q '= "Quorbel"$' || fail "the welcome window is titled $(xprop -id "$window" _NET_WM_NAME)"
# "Start at login" reads on by default, and the desktop does start the program: its autostart
# entry was written at launch.
entry=$HOME/.config/autostart/app.quorbel.Quorbel.desktop
[ -f "$entry" ] || fail "no autostart entry while the switch reads on"
grep -qxF "Exec=\"$app\"" "$entry" || fail "the autostart entry does not start the program: $(cat "$entry")"
# The services are not running yet: the open-launcher shortcut does nothing.
xdotool key ctrl+shift+space
sleep 1
[ "$(launcher_shows)" = 0 ] || fail "the open-launcher shortcut worked before the sign-in"

click() { xdotool mousemove --sync $((x + $1)) $((y + $2)) click 1; sleep 0.3; }
# The program logs each page it turns to; turning on the accessibility support can keep it
# busy for a while, so each step waits for the page it expects.
wait_page() {
  for _ in $(seq 600); do grep -q "Welcome flow: page $1" "$log" && return 0; sleep 0.1; done
  fail "the welcome window did not turn to page $1"
}
# Each content page has its one button at the bottom centre.
click 400 546   # "Let's start!"
wait_page 2
click 400 546   # "Continue"
wait_page 3
# The toolbar page: "Open System Settings" while the desktop's accessibility support is off
# (turning it on here), then "Continue" once the page has seen the change.
click 400 546
for _ in $(seq 300); do grep -q "turned on the desktop's accessibility support" "$log" && break; sleep 0.1; done
grep -q "turned on the desktop's accessibility support" "$log" || fail "the accessibility support was not turned on"
sleep 1
click 400 546
wait_page 4
sleep 0.5
geometry
# The sign-in page: e-mail, password, "login".
click 400 327
xdotool type --delay 20 "test@quorbel.app"
click 400 378
xdotool type --delay 20 "correct horse"
click 400 429

# The window closes once the success message has gone, and the launcher opens.
# (The welcome window may be unmapped or destroyed; the launcher panel is a window of its own.)
welcome_gone() { ! xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; }
for _ in $(seq 600); do
  welcome_gone && [ "$(launcher_shows)" -ge 1 ] && break
  sleep 0.1
done
xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && fail "the welcome window is still open after signing in"
[ "$(launcher_shows)" -ge 1 ] || fail "the launcher did not open after the sign-in"
# Closed, the welcome window is gone for good (with its accessibility polling).
for _ in $(seq 50); do xwininfo -id "$window" >/dev/null 2>&1 || break; sleep 0.1; done
! xwininfo -id "$window" >/dev/null 2>&1 || fail "the welcome window was only hidden"
# The launcher panel is no window of the taskbar or the pager.
launcher=$(visible_windows | head -1)
[ -n "$launcher" ] || fail "no launcher window"
state=$(xprop -id "$launcher" _NET_WM_STATE)
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state" \
  || fail "the launcher shows in the taskbar or pager: $state"

before=$(launcher_shows)
xdotool key ctrl+shift+space
for _ in $(seq 300); do [ "$(launcher_shows)" -gt "$before" ] && break; sleep 0.1; done
[ "$(launcher_shows)" -gt "$before" ] || fail "the open-launcher shortcut does nothing after the sign-in"

kill -TERM "$app_pid"
wait "$app_pid" || fail "the program did not end cleanly"
echo "ok"
