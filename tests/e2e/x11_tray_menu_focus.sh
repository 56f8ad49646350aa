#!/usr/bin/env bash
# What the tray menu's choice does to the focus beyond the window it opens, inside
# x11_session.sh (openbox) with a tint2 panel as the system tray:
# - "Open Launcher" chosen while zenity has the focus, then a terminal (xterm) started by a
#   script 0.8 s after the choice, with no key or button pressed: the terminal takes the focus
#   and keeps it, and the launcher, left for it, hides. Only the focus going back to the window
#   that held it as the menu opened is taken back, never a window that maps later;
# - "Open Launcher" chosen while the program's own settings window has the focus: the launcher
#   takes the focus and keeps it through the menu's closing.
# Usage: x11_tray_menu_focus.sh <quorbel_tray_driver> <quorbel-fake-backend>
set -euo pipefail
driver=$1
backend=$2
out=$HOME/driver.out
here=$(cd "$(dirname "$0")" && pwd)
. "$here/driver_lib.sh"
. "$here/tray_menu_lib.sh"

command -v xterm >/dev/null || { echo "SKIP: no xterm (scripts/install-deps installs it)"; exit 77; }

start_tray "$driver" "$backend"
# Not signed in, the launch opened the sign-in window; a sign-in made elsewhere closes it, and
# the launch's sign-in then opens the launcher, a moment later. It comes and takes the focus,
# and is left for the application, before the rounds: coming in the middle of one, it would
# take the focus from the window that round is about.
within 120 window_of signIn || fail "the launch did not ask for a sign-in"
sign_in_elsewhere
within 60 unmapped "$shown" || fail "the sign-in window stayed open after a sign-in"
within 120 window_of LauncherPanel || fail "the launcher did not open after the launch's sign-in"
launcher=$shown
within 120 mapped_and_active "$launcher" \
  || fail "the launcher opened by the launch's sign-in did not take the focus, the active window is $(active_window)"
focus_zenity
within 60 unmapped "$launcher" || fail "leaving the launcher opened by the sign-in left it shown"

for round in 1 2 3; do
  focus_zenity
  chosen=$(date +%s.%N)
  choose "Open Launcher"
  within 120 window_of LauncherPanel || fail "Open Launcher (round $round): the launcher did not come"
  launcher=$shown
  within 120 mapped_and_active "$launcher" \
    || fail "Open Launcher (round $round): the launcher did not take the focus, the active window is $(active_window)"
  # 0.8 s after the choice, or at once if the launcher took longer than that to take the focus.
  python3 -c 'import sys, time; time.sleep(max(0.0, float(sys.argv[1]) + 0.8 - time.time()))' "$chosen"
  xterm -title "QuorbelTerminal$round" &
  terminal_pid=$!
  extra_pids="${extra_pids:-} $terminal_pid"
  terminal=$(find_window --name "^QuorbelTerminal$round\$") || fail "the terminal's window did not come (round $round)"
  within 120 mapped_and_active "$terminal" \
    || fail "the terminal started after Open Launcher (round $round) did not take the focus, the active window is $(active_window)"
  stays_active "$terminal" "the terminal started after Open Launcher (round $round)"
  within 60 unmapped "$launcher" || fail "Open Launcher (round $round): the launcher stayed shown after the terminal took the focus"
  kill "$terminal_pid"
  within 60 unmapped "$terminal" || fail "the terminal did not close (round $round)"
done

for round in 1 2 3; do
  focus_zenity
  opens "Settings..." settings "$round"
  settings_window=$opened
  opens "Open Launcher" LauncherPanel "over the settings window, round $round"
  # Leaving it for the application hides it; the settings window closes.
  focus_zenity
  within 60 unmapped "$opened" || fail "Open Launcher (round $round): leaving it for the application left the launcher shown"
  close_windows "$settings_window"
done
echo "ok"
