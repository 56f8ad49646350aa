# Helpers of the whole-program scripts that talk to a driver (result_driver.cpp): its events
# are JSON lines in $out. Source after setting $out; needs python3.

fail() { echo "FAIL: $*"; echo "--- driver output"; cat "$out"; echo "--- driver log"; tail -60 "$HOME/driver.err"; exit 1; }

# wait_for <python condition on e> [after line] [seconds]: prints the number of the first
# event line after `after` that meets the condition; fails (status 1) after the time limit
# (by default a minute: generous for a busy machine, and the wait ends as soon as it holds).
wait_for() {
  python3 - "$out" "$1" "${2:-0}" "${3:-60}" <<'PY'
import json, sys, time
path, cond, after, limit = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
deadline = time.time() + limit
while time.time() < deadline:
    with open(path) as f:
        lines = f.read().splitlines()
    for n, line in enumerate(lines[after:], start=after + 1):
        try:
            e = json.loads(line)
        except ValueError:
            continue
        if eval(cond):
            print(n)
            sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
PY
}
# report_when <command> <python condition on e> [seconds]: sends the command (home, windows)
# again and again until the driver's report of that name meets the condition (the program may
# still be handling earlier keys or clicks: the commands come on another channel, so a busy
# machine can answer first); prints the report, or the last one and fails (status 1) after the
# time limit (a minute by default).
report_when() {
  local deadline=$((SECONDS + ${3:-60})) from n report
  while :; do
    from=$(lines)
    echo "$1" >&4
    n=$(wait_for "e[\"event\"] == \"$1\"" "$from") || { echo "the driver did not report $1"; return 1; }
    report=$(line "$n")
    if python3 -c 'import json, sys; e = json.loads(sys.argv[1]); sys.exit(0 if eval(sys.argv[2]) else 1)' \
        "$report" "$2"; then
      echo "$report"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || { echo "$report"; return 1; }
    sleep 0.1
  done
}
# get <report> <key.key...>: a value of a driver's report; lists as words, True/False as Python.
get() {
  python3 - "$1" "$2" <<'PY'
import json, sys
value = json.loads(sys.argv[1])
for key in sys.argv[2].split("."):
    value = value[int(key)] if isinstance(value, list) else value[key]
print(" ".join(map(str, value)) if isinstance(value, list) else value)
PY
}
# click_and_wait <x> <y>: a click there, once the pointer is there; returns once the driver has
# handled it and any insertion it started has ended with the launcher holding the focus again.
click_and_wait() {
  local from at
  # Moved (and waited for) only when the pointer is elsewhere: a move to where the pointer
  # already rests can leave --sync waiting for a motion that never comes.
  at=$(xdotool getmouselocation --shell | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
  [ "$at" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
  from=$(lines)
  xdotool click 1
  wait_for 'e["event"] == "clicked"' "$from" >/dev/null || fail "the click at $1 $2 was not handled"
}
# launcher_left: waits until the launcher is no longer on screen (left for another window, the
# unpinned launcher hides).
launcher_left() {
  report_when windows 'not e.get("launcher", {}).get("present")' >/dev/null
}
# launcher_active: waits until the launcher is shown and holds the focus (keys go to it then).
launcher_active() {
  report_when windows 'e.get("launcher", {}).get("present") and e["launcher"]["active"]' >/dev/null \
    || fail "the launcher did not take the focus"
}
lines() { wc -l < "$out"; }
line() { sed -n "$1p" "$out"; }
# find_window <xdotool search arguments...>: prints the first window the search finds, once there
# is one (within two minutes); status 1 if none came. A search asks every window for its name or
# process, and a window that goes away meanwhile (programs starting up make and drop windows)
# ends xdotool with an X error: the search is then made again.
find_window() {
  local found=""
  within 120 window_found "$@" || return 1
  echo "$found"
}
# window_found <xdotool search arguments...>: one search; sets $found to its first window.
window_found() { found=$(xdotool search "$@" 2>/dev/null | head -1) || true; [ -n "$found" ]; }
field() { python3 -c "import json,sys; v=json.loads(sys.argv[1]).get(sys.argv[2]); print(v if isinstance(v, str) else json.dumps(v))" "$1" "$2"; }

# start_backend <quorbel-fake-backend>: on free ports; exports the ports the driver reads and
# sets $backend_pid.
start_backend() {
  "$1" --backend-port 0 --auth-port 0 >"$HOME/backend.out" 2>"$HOME/backend.err" &
  backend_pid=$!
  for _ in $(seq 600); do grep -q '^auth' "$HOME/backend.out" 2>/dev/null && break; sleep 0.1; done
  grep -q '^auth' "$HOME/backend.out" || { echo "FAIL: the fake backend did not start"; cat "$HOME/backend.err"; exit 1; }
  QUORBEL_BACKEND_PORT=$(grep "^backend " "$HOME/backend.out" | sed -E 's#.*:([0-9]+)/?$#\1#')
  QUORBEL_AUTH_PORT=$(grep "^auth " "$HOME/backend.out" | sed -E 's#.*:([0-9]+)/?$#\1#')
  export QUORBEL_BACKEND_PORT QUORBEL_AUTH_PORT
}

# launch_driver <driver>: starts it reading commands from fd 4 (its events in $out, its log in
# $HOME/driver.err); sets $driver_pid.
launch_driver() {
  mkfifo "$HOME/commands"
  "$1" <"$HOME/commands" >"$out" 2>"$HOME/driver.err" &
  driver_pid=$!
  exec 4>"$HOME/commands"
}

# start_driver <driver>: launches it and waits for it to sign in.
start_driver() {
  launch_driver "$1"
  wait_for 'e["event"] in ("ready", "error")' >/dev/null || fail "the driver did not start"
  grep -q '"event":"ready"' "$out" || fail "the driver could not sign in"
}

# register_shortcuts: the driver registers the global shortcuts; returns once they are.
register_shortcuts() {
  local from
  from=$(lines)
  echo shortcuts >&4
  wait_for 'e["event"] == "shortcuts"' "$from" >/dev/null || fail "the driver did not register the shortcuts"
}

# open_zenity <text>: zenity's editable text holding <text> (its text printed to
# $HOME/zenity.out when it closes); sets $zenity_pid. At exit zenity, the driver and the fake
# backend are stopped.
open_zenity() {
  printf '%s' "$1" > "$HOME/input.txt"
  zenity --text-info --editable --filename="$HOME/input.txt" --title=QuorbelZenity >"$HOME/zenity.out" 2>/dev/null &
  zenity_pid=$!
  trap 'kill $zenity_pid ${driver_pid:-} $backend_pid 2>/dev/null || true' EXIT
}

# activate_zenity: brings zenity's window to the front; sets $zenity_window.
activate_zenity() {
  zenity_window=$(find_window --name QuorbelZenity) || fail "zenity's window did not come"
  # --sync returns once the window is the active one; keys sent after it reach it in order.
  xdotool windowactivate --sync "$zenity_window"
}

# select_hello: in the active zenity, selects the first five characters ("hello") with the
# keyboard; prints the number of the driver's line with the selection's context.
select_hello() {
  # The X server hands zenity the keys in the order they were sent: the caret is home
  # before Shift+Right extends from it.
  xdotool key ctrl+Home
  local from
  from=$(lines)
  xdotool keydown shift key Right Right Right Right Right keyup shift
  wait_for 'e["event"] == "context" and e.get("text") == "hello"' "$from"
}

# settled_insert_button: sets $ix $iy to where the last answer's Insert button stands. The page
# may still be laying the finished answer out: the place is taken once two reports in a row
# agree on it.
settled_insert_button() {
  local from n insert previous="" deadline=$((SECONDS + 60))
  while :; do
    from=$(lines)
    echo insert-button >&4
    n=$(wait_for 'e["event"] == "insert-button"' "$from") || fail "the driver did not report the Insert button"
    insert=$(field "$(line "$n")" at)
    [ "$insert" != null ] && [ "$insert" = "$previous" ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "the Insert button did not settle: $(line "$n")"
    previous=$insert
    sleep 0.2
  done
  read -r ix iy < <(python3 -c "import json,sys; p=json.loads(sys.argv[1]); print(p[0], p[1])" "$insert")
}
# within <seconds> <command...>: runs the command until it succeeds, for up to that long
# (measured in time, not in tries: a busy machine makes each try slower).
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# explain_selection: runs Explain on the selection in the launcher and waits for the fake
# gateway's answer; sets $answer (the driver's line) and $ix $iy (where its Insert button is).
explain_selection() {
  local from n insert
  from=$(lines)
  echo 'open explain' >&4
  wait_for 'e["event"] == "panel" and e["present"]' "$from" >/dev/null || fail "the launcher panel did not come up"
  n=$(wait_for 'e["event"] == "answer"' "$from") || fail "no answer"
  answer=$(line "$n")
  insert=$(field "$answer" insert)
  [ "$insert" != null ] || fail "no Insert button for an editable selection: $answer"
  settled_insert_button
}

# press_zenity_ok: out of zenity's text view (Ctrl+Tab), onto OK (Tab), presses it and waits
# for zenity to print its text and end.
press_zenity_ok() {
  # One key after the other, handled in that order.
  xdotool key ctrl+Tab Tab Return
  for _ in $(seq 600); do kill -0 "$zenity_pid" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$zenity_pid" 2>/dev/null || fail "zenity did not end on OK"
}

# x_stands_above <window> <other>: whether the window (through the frame the window manager
# put it in) stands above the other among the root's children. Ids are decimal, as the drivers
# print them, or 0x-hex; xwininfo lists the root's children top first.
x_stands_above() {
  python3 - "$1" "$2" <<'PY'
import re, subprocess, sys
def xwininfo(*args):
    return subprocess.run(["xwininfo", *args], capture_output=True, text=True, check=True).stdout
def top(window):
    window = int(window, 0)
    while True:
        tree = xwininfo("-id", str(window), "-tree")
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
        if parent == root:
            return window
        window = parent
order = [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", xwininfo("-root", "-children"), re.M)]
sys.exit(0 if order.index(top(sys.argv[1])) < order.index(top(sys.argv[2])) else 1)
PY
}
# x_skips_taskbar <window>: whether the window asks taskbars and pagers to leave it out.
x_skips_taskbar() {
  local state
  state=$(xprop -id "$1" _NET_WM_STATE)
  grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state"
}
# x_override_redirect <window>: whether the window bypasses the window manager (and so never
# shows in a taskbar).
x_override_redirect() { xwininfo -id "$1" | grep -q "Override Redirect State: yes"; }

# Makes the folder given a Firefox profile that opens nothing but the page it is started on
# and asks nothing of the network.
write_firefox_prefs() { # profile-folder
  mkdir -p "$1"
  cat >"$1/user.js" <<'PREFS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
PREFS
}
