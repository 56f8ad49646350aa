#!/usr/bin/env bash
# Runs a command inside a private desktop: a virtual X server, the openbox window manager
# and a private D-Bus session (the accessibility bus starts on demand), in a fresh home.
# Usage: x11_session.sh command [arguments...]
set -euo pipefail
work=$(mktemp -d)
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE
export QT_QPA_PLATFORM=xcb
# The scripts start an interpreter for every wait and poll: the system's own, which starts in a
# fraction of a second where a version manager's shim found first on PATH takes seconds on a busy
# machine (a test then spends most of its time limit starting interpreters).
if [ -x /usr/bin/python3 ]; then
  mkdir -p "$work/bin" && ln -s /usr/bin/python3 "$work/bin/python3"
  export PATH=$work/bin:$PATH
fi

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# Programs a test leaves behind go first: a browser's helper processes outlive the browser and
# still write into the home while it is removed. The test's outcome is the session's, whatever
# the removal meets.
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  pkill -KILL -f -- "$work" 2>/dev/null || true
  for _ in $(seq 50); do
    rm -rf "$work" 2>/dev/null && break
    sleep 0.1
  done
  [ ! -e "$work" ] || echo "x11_session.sh: $work could not be removed" >&2
}
trap cleanup EXIT
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

X11_SESSION_WORK=$work dbus-run-session -- bash -c '
  log=$X11_SESSION_WORK/openbox.log
  # What the window manager is doing, for a start that does not come.
  report_wm() {
    ps -o pid,stat,wchan:32,etime,args -p "$wm" >&2 || true
    if command -v gdb >/dev/null; then
      timeout 30 gdb -batch -p "$wm" -ex bt 2>&1 | grep "^#" >&2 || true
    fi
  }
  # The window manager is ready once it lists what it supports: it names its check window
  # first, and a client that activates a window before the list is there is refused. Its start
  # takes half a second on an idle machine and many times that beside a parallel test run.
  # One that ends before it is ready, or is not ready after 30 s, is started again, twice at most.
  ready=0
  for start in 1 2 3; do
    openbox --sm-disable >>"$log" 2>&1 &
    wm=$!
    began=$SECONDS
    while [ $((SECONDS - began)) -lt 30 ]; do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
        && xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; then
        ready=1
        break 2
      fi
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$wm" 2>/dev/null; then
      echo "x11_session.sh: the window manager was not ready after 30 s (start $start of 3)" >&2
      report_wm
      kill -9 "$wm" 2>/dev/null || true
    else
      code=0
      wait "$wm" || code=$?
      echo "x11_session.sh: the window manager ended as it started (code $code, start $start of 3)" >&2
    fi
  done
  if [ $ready != 1 ]; then
    echo "x11_session.sh: no window manager; its log:" >&2; cat "$log" >&2
    echo "--- the X server log" >&2; cat "$X11_SESSION_WORK/xvfb.log" >&2
    exit 1
  fi
  status=0
  # Tests that make the window manager late (stop it for a while) find it by this.
  export X11_SESSION_WM_PID=$wm
  "$@" || status=$?
  kill -CONT "$wm" 2>/dev/null || true
  kill "$wm" 2>/dev/null || true
  exit $status' x11-session "$@"
