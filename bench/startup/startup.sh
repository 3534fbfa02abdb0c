#!/usr/bin/env bash
# Cold start of Vantra to the first frame of the home content, offscreen.
# Runs inside a keyring session (run_with_keyring.sh). Arguments: the Vantra
# program and the number of measured runs. Prints one line per run and a summary.
set -euo pipefail
vantra="$1"
runs="${2:-10}"
export QT_QPA_PLATFORM=offscreen
export VANTRA_EXIT_AFTER_FIRST_FRAME=1
# Start-up reads the service information; a local port that refuses at once
# keeps network delays out of the figure unless a service is given.
export VANTRA_INSTANCE_URL="${VANTRA_INSTANCE_URL:-https://127.0.0.1:9}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_run() { # output prefix → "ms kb wall"
  /usr/bin/time -v -o "$work/$1.time" "$vantra" >"$work/$1.out" 2>&1 || {
    echo "bench startup: Vantra failed" >&2
    cat "$work/$1.out" "$work/$1.time" >&2
    exit 1
  }
  local ms kb wall
  ms=$(sed -nE 's/.* - First frame after ([0-9]+) ms$/\1/p' "$work/$1.out" | head -n1)
  kb=$(sed -nE 's/^\s*Maximum resident set size \(kbytes\): ([0-9]+)$/\1/p' "$work/$1.time")
  wall=$(sed -nE 's/^\s*Elapsed \(wall clock\) time.*: ([0-9:.]+)$/\1/p' "$work/$1.time")
  if [ -z "$ms" ] || [ -z "$kb" ]; then
    echo "bench startup: no figures from run $1" >&2
    cat "$work/$1.out" >&2
    exit 1
  fi
  echo "$ms $kb $wall"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The first start creates the keychain key; it is not counted.
one_run warmup >/dev/null
: >"$work/figures"
for i in $(seq 1 "$runs"); do
  one_run "run$i" >"$work/line"
  read -r ms kb wall <"$work/line"
  awk -v i="$i" -v ms="$ms" -v kb="$kb" -v wall="$wall" \
    'BEGIN { printf "run %2d: first frame after %4d ms, peak RSS %6.1f MB, wall %s s\n", i, ms, kb / 1024, wall }'
  echo "$ms $kb" >>"$work/figures"
done
ms_median=$(cut -d' ' -f1 "$work/figures" | median)
ms_min=$(cut -d' ' -f1 "$work/figures" | sort -n | head -n1)
ms_max=$(cut -d' ' -f1 "$work/figures" | sort -n | tail -n1)
kb_peak=$(cut -d' ' -f2 "$work/figures" | sort -n | tail -n1)
kb_median=$(cut -d' ' -f2 "$work/figures" | median)
awk -v m="$ms_median" -v lo="$ms_min" -v hi="$ms_max" -v n="$runs" -v peak="$kb_peak" -v med="$kb_median" \
  'BEGIN { printf "startup: median first frame %s ms (min %s, max %s) over %d runs; peak RSS %.1f MB (median %.1f MB)\n", m, lo, hi, n, peak / 1024, med / 1024 }'
