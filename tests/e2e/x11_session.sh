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

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

dbus-run-session -- bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The window manager is ready once it lists what it supports: it names its check window
  # first, and a client that activates a window before the list is there is refused. Its start
  # takes half a second on an idle machine and many times that beside a parallel test run.
  ready=0
  for _ in $(seq 600); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
      && xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; then
      ready=1
      break
    fi
    sleep 0.1
  done
  [ $ready = 1 ] || { echo "x11_session.sh: the window manager did not start within 60 s" >&2; exit 1; }
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  exit $status' x11-session "$@"
