#!/usr/bin/env bash
# Runs a command against a real Secret Service: a private D-Bus session with
# gnome-keyring unlocked by a throw-away password, and a fresh HOME, so the
# user's own keyring is never touched.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: run_with_keyring.sh COMMAND [ARGS...]" >&2
  exit 2
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

# The daemon detaches itself and does not always notice the end of the bus,
# so it is stopped by the process id the bus gives for the secrets service,
# once that service is up.
dbus-run-session -- bash -c '
  set -uo pipefail
  eval "$(printf %s keychain-test-password | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
      | awk "/uint32/ { print \$2 }"
  }
  pid=""
  for _ in $(seq 1 100); do
    pid=$(owner)
    [ -n "$pid" ] && break
    sleep 0.05
  done
  if [ -z "$pid" ]; then
    echo "run_with_keyring: the Secret Service did not come up" >&2
    exit 1
  fi
  "$@"
  rc=$?
  kill "$pid" 2>/dev/null || true
  exit $rc
' run_with_keyring "$@"
