# Helpers of the scripts that drive the tray item's menu (tray_driver.cpp) inside
# x11_session.sh (openbox) with a tint2 panel as the system tray. Source after driver_lib.sh,
# with $out set; start_tray starts the fake backend, zenity (the application that had the
# focus), tint2 and the driver, and finds the tray icon's centre ($tx $ty).

# start_tray <driver> <backend>
start_tray() {
  command -v tint2 >/dev/null || { echo "SKIP: no tint2 (scripts/install-test-apps installs it)"; exit 77; }
  start_backend "$2"
  open_zenity "the application that had the focus"
  # A panel that holds only the system tray, along the bottom of the screen.
  cat >"$HOME/tint2rc" <<'RC'
panel_items = S
panel_position = bottom center horizontal
panel_size = 100% 32
systray_icon_size = 24
RC
  tint2 -c "$HOME/tint2rc" >"$HOME/tint2.log" 2>&1 &
  tint2_pid=$!
  trap 'kill $zenity_pid ${driver_pid:-} $backend_pid $tint2_pid ${extra_pids:-} 2>/dev/null || true' EXIT
  find_window --class tint2 >/dev/null || fail "tint2's panel did not come"

  launch_driver "$1"
  wait_for 'e["event"] in ("started", "error")' >/dev/null || fail "the program did not start"
  grep -q '"event":"started"' "$out" || fail "the program could not start"

  # The tray shows the item (tint2 embeds it once it has taken the tray).
  local tray
  tray=$(report_when tray 'e["visible"] and e.get("centre")' 120) || fail "the tray does not show the item: $tray"
  read -r tx ty < <(python3 -c 'import json, sys; print(*json.loads(sys.argv[1])["centre"])' "$tray")
}

# The window the driver reports with identifier $1, once it is shown; sets $shown.
window_of() {
  shown=$(python3 -c '
import json, sys
for w in json.loads(sys.argv[1])["windows"]:
    if w["id"] == sys.argv[2]:
        print(w["x11"])
        break' "$(report_when windows 'True')" "$1")
  [ -n "$shown" ]
}
# Whether X window $1 is mapped and the window manager's active window.
mapped_and_active() {
  xwininfo -id "$1" 2>/dev/null | grep -q IsViewable && [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
active_window() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null) || { echo none; return; }
  echo "$id ($(xdotool getwindowname "$id" 2>/dev/null || true))"
}

focus_zenity() {
  activate_zenity
  within 60 mapped_and_active "$zenity_window" || fail "zenity did not take the focus"
}

# choose <item>: opens the tray item's menu with a click on the icon and clicks <item> in it.
choose() {
  local report at
  # Pressed and let go as a hand does, not in the same instant.
  xdotool mousemove --sync "$tx" "$ty" mousedown 1 sleep 0.1 mouseup 1
  report=$(report_when menu 'e["open"]') || fail "the tray menu did not open: $report"
  at=$(python3 -c '
import json, sys
items = [i for i in json.loads(sys.argv[1])["items"] if i["text"] == sys.argv[2]]
print(*items[0]["centre"]) if items else None' "$report" "$1")
  [ -n "$at" ] || fail "the tray menu has no \"$1\": $report"
  read -r ix iy <<<"$at"
  xdotool mousemove --sync "$ix" "$iy" mousedown 1 sleep 0.1 mouseup 1
}

# stays_active <window> <what>: 2 s on, <window> is still mapped and the active window.
stays_active() {
  # A check that the focus stays, not a wait: a busy machine can only make it miss a fault.
  sleep 2
  mapped_and_active "$1" \
    || fail "$2: 2 s later its window is $(unmapped "$1" && echo unmapped || echo "not active"), the active window is $(active_window)"
}

# opens <item> <identifier> <round>: chooses the item; the window it opens comes up, takes the
# focus and, 2 s later, is still mapped and active. Sets $opened to its X window.
opens() {
  choose "$1"
  within 120 window_of "$2" || fail "$1 (round $3): no window \"$2\" came"
  opened=$shown
  within 120 mapped_and_active "$opened" \
    || fail "$1 (round $3): its window did not take the focus: it is $(unmapped "$opened" && echo unmapped || echo mapped), the active window is $(active_window)"
  stays_active "$opened" "$1 (round $3)"
}

close_windows() {
  local from
  from=$(lines)
  echo close >&4
  wait_for 'e["event"] == "closed"' "$from" >/dev/null || fail "the driver did not close the windows"
  within 60 unmapped "$1" || fail "the window did not close"
}

# sign_in_elsewhere: a sign-in made away from the tray's windows; returns once it succeeded.
sign_in_elsewhere() {
  local from
  from=$(lines)
  echo sign-in >&4
  wait_for 'e["event"] == "signed-in"' "$from" >/dev/null || fail "the sign-in did not succeed"
}
