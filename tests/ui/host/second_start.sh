#!/usr/bin/env bash
# A second start of the real program hands over to the running one and ends with 0 at once;
# once the first is gone, a start is the first again and keeps running.
set -u
vantra="$1"
run="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$run"' EXIT
mkdir -m 700 "$run/rt"
export XDG_RUNTIME_DIR="$run/rt" XDG_DATA_HOME="$run/data" HOME="$run" QT_QPA_PLATFORM=offscreen
# No keyring and no service: the program stops at its login page.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus" VANTRA_INSTANCE_URL=https://127.0.0.1:9

"$vantra" >"$run/first.log" 2>&1 &
first=$!
for _ in $(seq 100); do [ -S "$run/rt/vantra.socket" ] && break; sleep 0.2; done
[ -S "$run/rt/vantra.socket" ] || { echo "the first start does not listen"; cat "$run/first.log"; exit 1; }

timeout 20 "$vantra" >"$run/second.log" 2>&1
code=$?
[ "$code" -eq 0 ] || { echo "the second start ended with $code"; cat "$run/second.log"; exit 1; }
kill -0 "$first" 2>/dev/null || { echo "the first start is gone"; exit 1; }

kill "$first"; wait "$first" 2>/dev/null
"$vantra" >"$run/third.log" 2>&1 &
third=$!
sleep 3
kill -0 "$third" 2>/dev/null || { echo "a start after the first ended did not keep running"; cat "$run/third.log"; exit 1; }
echo "second start handed over"
