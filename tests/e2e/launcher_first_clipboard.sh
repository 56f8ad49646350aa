#!/usr/bin/env bash
# The launcher's first opening after the program starts, with text that another application put
# on the clipboard before: inside x11_session.sh against the fake backend, once after the sign-in
# of a first launch and once on the next launch, which opens the launcher with the stored session.
# - answering: the clipboard's owner answers; the first opening offers the Clipboard item and
#   chooses it, the kind of context touched last.
# - stopped: the owner holds the clipboard but answers nothing (stopped with SIGSTOP); the
#   launcher opens without waiting for it, before the program's read of the clipboard gives up,
#   and offers no Clipboard item.
# Usage: launcher_first_clipboard.sh <quorbel> <quorbel-fake-backend> <clipboard_owner> answering|stopped
set -euo pipefail
app=$1
backend=$2
owner=$3
mode=$4
base=$HOME
here=$(cd "$(dirname "$0")" && pwd)
log=$base/app.log
. "$here/welcome_lib.sh"

unlock_keyring
start_backend
trap 'kill -CONT ${owner_pid:-} 2>/dev/null; kill $backend_pid ${app_pid:-} ${owner_pid:-} 2>/dev/null || true' EXIT

# Another application copies a text before the program starts.
text="  a text copied in an editor  "
"$owner" "$text" >"$base/owner.out" 2>&1 &
owner_pid=$!
owns() { grep -q owned "$base/owner.out"; }
eventually owns || fail "the clipboard's owner did not take the clipboard"
[ "$mode" = stopped ] && kill -STOP "$owner_pid"

# The strip's offers in the log: "<first kind> first (of <kinds>)", one line each time the strip
# shows its items.
offers() { grep -o "The launcher's context strip offers .*" "$log" || true; }
# Line numbers in the log of the first line matching $1; empty when none.
line_of() { grep -n -m1 -- "$1" "$log" | cut -d: -f1; }

check_first_opening() {
  eventually launcher_shown_more_than 0 || fail "$1: the launcher did not open"
  case $mode in
    answering)
      # The clipboard's text comes in while the first opening is on screen (or before its items
      # were taken): the strip offers it, and chooses it.
      chosen() { offers | grep -q "offers Clipboard first (of None, Clipboard"; }
      eventually chosen || fail "$1: the first opening never offered the clipboard's text: $(offers)"
      [ "$(launcher_shows)" = 1 ] || fail "$1: the clipboard item came only with a later opening"
      grep -q "The clipboard's text changed: ${#text} characters" "$log" \
        || fail "$1: the clipboard's text was not read whole"
      ;;
    stopped)
      # The program's read of the clipboard gives up on the silent owner after its time limit;
      # the launcher and its strip came before, without waiting for it.
      given_up() { grep -q "The clipboard was read: no text" "$log"; }
      eventually given_up || fail "$1: the read of the clipboard never ended"
      local shown strip read
      shown=$(line_of "Showing the launcher")
      strip=$(line_of "The launcher's context strip offers")
      read=$(line_of "The clipboard was read: no text")
      [ -n "$shown" ] && [ -n "$strip" ] && [ "$shown" -lt "$read" ] && [ "$strip" -lt "$read" ] \
        || fail "$1: the launcher waited for the clipboard's silent owner: $(offers)"
      ! offers | grep -q Clipboard || fail "$1: the strip offers a clipboard item nobody gave: $(offers)"
      ;;
  esac
  [ "$(launcher_shows)" = 1 ] || fail "$1: the launcher opened more than once"
}

# A first launch: the welcome window, then the sign-in, which opens the launcher.
log=$base/first.log
start_program
turn_to_page 4
sign_in
check_first_opening "after the sign-in"
stop_program "after the sign-in"

# The next launch opens the launcher with the stored session.
log=$base/next.log
QUORBEL_BACKEND_PORT=$backend_port QUORBEL_AUTH_PORT=$auth_port "$app" >"$log" 2>&1 &
app_pid=$!
check_first_opening "on the next launch"
stop_program "on the next launch"
echo "ok"
