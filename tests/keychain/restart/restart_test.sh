#!/usr/bin/env bash
# A preference set in one run is read back in the next, and the store file on
# disk never holds it in clear text. Runs inside run_with_keyring.sh (fresh
# HOME, unlocked keyring). Arguments: the Vantra program, the restart probe.
set -uo pipefail
vantra="$1"
probe="$2"
export QT_QPA_PLATFORM=offscreen
# The service address refuses at once: start-up does not wait for a network.
export VANTRA_INSTANCE_URL="https://127.0.0.1:9"
unset LOCALAPPDATA VANTRA_EXIT_AFTER_FIRST_FRAME

data="${XDG_DATA_HOME:-$HOME/.local/share}/Corvexa/Vantra"
log="$data/logs/Vantra-$(date +%Y-%m-%d).log"
store="$data/secure-store.dat"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run_vantra() { # name
  VANTRA_EXIT_AFTER_FIRST_FRAME=1 timeout 60 "$vantra" >"$work/$1.out" 2>&1
  local rc=$?
  [ "$rc" -eq 0 ] || { fail "$1: Vantra exited with $rc"; cat "$work/$1.out" >&2; }
  # The console line of this run, with today's date in English.
  local day
  day=$(LC_ALL=C date +'%d %B %Y')
  grep -Eq "^INFO $day - [0-9]{2}:[0-9]{2}:[0-9]{2} - Starting Vantra$" "$work/$1.out" \
    || fail "$1: no 'INFO $day - hh:mm:ss - Starting Vantra' on the console"
  grep -Eq "^INFO $day - [0-9:]{8} - First frame after [0-9]+ ms$" "$work/$1.out" \
    || fail "$1: no first-frame line on the console"
}

# 1. First start: a fresh keychain and no store file.
run_vantra first
[ -f "$log" ] || fail "no log file $log"
[ "$(grep -Ec ' - Starting Vantra$' "$log" 2>/dev/null)" = 1 ] || fail "the log file does not hold the first start once"

# 2. Preferences set through the running app library.
if ! timeout 60 "$probe" set >"$work/set.out" 2>&1; then
  fail "probe set failed"
  cat "$work/set.out" >&2
fi
grep -q '^persistent=true$' "$work/set.out" || fail "the store did not keep its values on disk (no key?)"
[ -s "$store" ] || fail "no store file $store"

# 3. Nothing of it in clear text on disk (UTF-8 or UTF-16).
for secret in SentinelArea7f3a SentinelPass91c2 anna.sentinel@example.org de_DE; do
  [ -f "$store" ] || break
  if grep -aqF "$secret" "$store" || strings -a -el "$store" | grep -qF "$secret"; then
    fail "the store file holds '$secret' in clear text"
  fi
done
for f in "$data"/logs/*; do
  if grep -aqE 'SentinelPass91c2' "$f"; then
    fail "the password appears in the log $f"
  fi
done

# 4. Second start of the program against the same store and keychain key.
run_vantra second
[ "$(grep -Ec ' - Starting Vantra$' "$log")" -ge 2 ] || fail "the second start did not append to today's log file"
others=$(find "$data" -maxdepth 1 -type f ! -name secure-store.dat | wc -l)
[ "$others" = 0 ] || fail "the store file was moved aside: $(ls -a "$data")"

# 5. What the next run reads back.
if ! timeout 60 "$probe" check >"$work/check.out" 2>&1; then
  fail "probe check failed"
fi
for expected in locale=de_DE theme=dark favorites=SentinelArea7f3a remember=true \
  loginName=anna.sentinel@example.org passwordMatches=true loginButton=Anmelden persistent=true; do
  grep -qx "$expected" "$work/check.out" || fail "read back: expected $expected"
done

if [ "$failures" -ne 0 ]; then
  echo "--- check output" >&2
  cat "$work/check.out" >&2
  exit 1
fi
echo "restart: preferences survived the restart; store file without clear text"
