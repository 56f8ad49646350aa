#!/bin/sh
# Runs a test program with a real Secret Service: a private D-Bus session holding a
# gnome-keyring-daemon whose login keyring is unlocked with a known password. Nothing of the
# user's own session or keyring is touched: home, data and runtime folders are temporary.
set -eu

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
       XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL DISPLAY WAYLAND_DISPLAY || true
export QUORBEL_REAL_KEYRING=1 QUORBEL_KEYRING_DATA_DIR="$work/data/keyrings"

dbus-run-session -- sh -c '
    # --unlock reads the password on stdin, creates the login keyring if needed and unlocks it.
    printf "%s" "quorbel-keyring-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77
    # The daemon leaves when the private bus closes at the end of dbus-run-session.
    exec "$@"
' sh "$@"
