#!/usr/bin/env bash
# Starts the program under Xvfb in a fresh home, twice (first launch, then a normal launch),
# checks it stays up as a tray process, that a second start hands over its URL and exits,
# that a polite termination writes its settings and log, that a stop during start-up is clean, and
# that the X server going away ends it without a crash.
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
# A runtime folder of its own, so no other running copy of the program takes the hand-over.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb

cat > "$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -u
catches_term() { # bit 15 (SIGTERM) of the caught-signals mask
  local mask
  mask=\$(awk '/^SigCgt:/ {print \$2}' /proc/\$1/status 2>/dev/null) || return 1
  [ -n "\$mask" ] && (( (16#\$mask >> 14) & 1 ))
}
# shown <display or ""> <pid>: waits until the process shows a window on that display (this
# session's when ""); status 1 after five minutes, a guard against a start that never shows.
shown() {
  local deadline=\$((SECONDS + 300))
  until [ -n "\$(DISPLAY=\${1:-\$DISPLAY} xdotool search --onlyvisible --pid \$2 2>/dev/null)" ]; do
    [ \$SECONDS -lt \$deadline ] || return 1
    sleep 0.1
  done
}
run_once() {
  "$app" >"$work/app-\$1.out" 2>&1 &
  pid=\$!
  # A check that the program does not end on its own after its start (nothing is waited for by
  # it): a busy machine can only make it miss a late crash, never fail a sound program.
  sleep 4
  # A loaded machine can take seconds to reach the program's first step.
  for _ in \$(seq 12000); do catches_term \$pid && break; kill -0 \$pid 2>/dev/null || break; sleep 0.005; done
  if ! kill -0 \$pid 2>/dev/null; then
    echo "the program exited on its own (\$1 launch)"; cat "$work/app-\$1.out"; return 1
  fi
  if [ "\$1" = normal ]; then
    # A second start hands its URL to the running program and exits at once, once the running
    # program listens.
    for _ in \$(seq 600); do compgen -G "\$XDG_RUNTIME_DIR/*.socket" >/dev/null && break; sleep 0.1; done
    # The limit guards against a second start that never ends; a sanitized start on a busy
    # machine can take most of a minute by itself.
    timeout 180 "$app" "quorbel://auth?status=updated" >"$work/second.out" 2>&1 || {
      echo "the second start did not exit cleanly (code \$?)"; cat "$work/second.out"; return 1; }
    kill -0 \$pid 2>/dev/null || { echo "the running program died after the hand-over"; return 1; }
  fi
  kill -TERM \$pid
  wait \$pid || { echo "the program did not end cleanly on SIGTERM (\$1 launch)"; cat "$work/app-\$1.out"; return 1; }
}
run_once first || exit 1
# A settings file that can't be read is kept aside, and the next launch says so in its log.
echo '{"general": {"appAppearance": "blue"}}' > "$HOME/.local/share/app.quorbel.Quorbel/settings.json"
run_once normal || exit 1
# A stop at any moment ends the program with code 0 and nothing torn down out of order: as soon
# as the program catches the signal (its first step, before anything else is built), and once its
# first-launch window is up.
for delay in early shown; do
  home=$work/stop-\$delay
  mkdir -p "\$home"
  HOME=\$home "$app" >"$work/stop-\$delay.out" 2>&1 &
  pid=\$!
  # Both stops come once the program catches the signal (a loaded machine can take seconds to
  # get there); the later one then waits for the first-launch window to be shown.
  for _ in \$(seq 12000); do catches_term \$pid && break; sleep 0.005; done
  if [ \$delay = shown ]; then
    shown "" \$pid || { echo "no first-launch window"; exit 1; }
  fi
  kill -TERM \$pid
  code=0
  wait \$pid || code=\$?
  if [ \$code -ne 0 ] || grep -Eq "AddressSanitizer|runtime error|pure virtual|terminate called" "$work/stop-\$delay.out"; then
    echo "a stop (\$delay) after the start ended with code \$code"; cat "$work/stop-\$delay.out"; exit 1
  fi
done
# The X server going away (the desktop session ending, Xvfb killed here): Qt and Xlib end the
# program with exit(1). It writes its log and ends with that code, with nothing torn down out
# of order, also when the server goes while the program is stopping.
for moment in running stopping; do
  home=$work/gone-\$moment
  mkdir -p "\$home"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/gone-\$moment.display" 2>/dev/null &
  xvfb=\$!
  for _ in \$(seq 600); do [ -s "$work/gone-\$moment.display" ] && break; sleep 0.1; done
  DISPLAY=:\$(head -n1 "$work/gone-\$moment.display") HOME=\$home "$app" >"$work/gone-\$moment.out" 2>&1 &
  pid=\$!
  # Up, and connected to the server, once its first-launch window is shown (a slow start can
  # take minutes on a busy machine; a program still on its way to the server when the server
  # goes would test nothing here).
  shown ":\$(head -n1 "$work/gone-\$moment.display")" \$pid || { echo "no first-launch window (\$moment)"; exit 1; }
  [ \$moment = stopping ] && kill -TERM \$pid
  kill -KILL \$xvfb
  code=0
  wait \$pid || code=\$?
  if grep -Eq "AddressSanitizer|runtime error|pure virtual|terminate called" "$work/gone-\$moment.out"; then
    echo "the X server going away (\$moment) crashed the program"; cat "$work/gone-\$moment.out"; exit 1
  fi
  if [ \$moment = running ]; then
    [ \$code -eq 1 ] || { echo "the X server going away ended the program with code \$code"; cat "$work/gone-\$moment.out"; exit 1; }
    grep -q "the connection to the X server breaks" "\$home/.cache/quorbel/quorbel.log" \
      || { echo "the log does not say why the program ended"; cat "$work/gone-\$moment.out"; exit 1; }
  else
    [ \$code -eq 0 ] || [ \$code -eq 1 ] || { echo "a stop as the X server went away ended with code \$code"; cat "$work/gone-\$moment.out"; exit 1; }
  fi
done
SESSION
chmod +x "$work/session.sh"

xvfb-run -a -s "-screen 0 1280x800x24" "$work/session.sh"

settings="$HOME/.local/share/app.quorbel.Quorbel/settings.json"
log="$HOME/.cache/quorbel/quorbel.log"
[ -s "$settings" ] || { echo "no settings.json after two launches"; exit 1; }
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert set(d) >= {'general','modes','account','commands','permissions','about'}, d" "$settings"
[ -s "$log" ] || { echo "no log file"; exit 1; }
grep -q "System\|session\|sign-in" "$log" || { echo "the log holds no launch lines"; cat "$log"; exit 1; }
grep -q "kept it as settings.json.bad" "$log" || { echo "no warning about the bad settings file"; cat "$log"; exit 1; }
grep -q '"blue"' "$HOME/.local/share/app.quorbel.Quorbel/settings.json.bad" || { echo "the bad settings file was not kept"; exit 1; }
perm=$(stat -c %a "$log")
[ "$perm" = 600 ] || { echo "log file mode is $perm, not 600"; exit 1; }
grep -q "ZQ_hasLaunched=true" "$HOME/.config/app.quorbel.Quorbel.conf" || { echo "first-launch flag not stored"; exit 1; }
echo "ok"
