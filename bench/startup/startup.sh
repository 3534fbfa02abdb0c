#!/usr/bin/env bash
# Cold start to the first frame of the login page, offscreen: Vantra against a bare
# Qt Quick Controls Material window with the same form, alternating in one run so that
# both see the same machine load. Runs inside a keyring session (run_with_keyring.sh).
# Arguments: the Vantra program, the bare window program and the number of measured runs
# of each. Prints one line per run and a summary with the medians: CPU time (user + system),
# peak RSS from /usr/bin/time, the first-frame time from each program's own line.
set -euo pipefail
vantra="$1"
bare="$2"
runs="${3:-10}"
export QT_QPA_PLATFORM=offscreen
export VANTRA_EXIT_AFTER_FIRST_FRAME=1
# Start-up reads the service information; a local port that refuses at once
# keeps network delays out of the figure unless a service is given.
export VANTRA_INSTANCE_URL="${VANTRA_INSTANCE_URL:-https://127.0.0.1:9}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_run() { # program, output prefix → "cpu_ms rss_kb frame_ms"
  local program="$1" name="$2" status=0
  # /usr/bin/time gives the peak RSS; its CPU times have only 10 ms steps, a fair part of a
  # start this short, so the CPU time comes from the shell's clock in milliseconds (it counts
  # /usr/bin/time itself too, well under a millisecond, for both programs alike).
  local TIMEFORMAT='cpu %3U %3S'
  { time /usr/bin/time -f 'rss %M' -o "$work/$name.rss" "$program" >"$work/$name.out" 2>&1; } \
    2>"$work/$name.cpu" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "bench startup: $program failed" >&2
    cat "$work/$name.out" "$work/$name.rss" >&2
    exit 1
  fi
  local figures frame
  figures=$(cat "$work/$name.cpu" "$work/$name.rss" \
    | awk '$1 == "cpu" { ms = ($2 + $3) * 1000 } $1 == "rss" { kb = $2 } END { if (ms != "" && kb != "") printf "%d %d", ms + 0.5, kb }')
  frame=$(sed -nE 's/.*First frame after ([0-9]+) ms$/\1/p' "$work/$name.out" | head -n1)
  if [ -z "$figures" ] || [ -z "$frame" ]; then
    echo "bench startup: no figures from $program ($name)" >&2
    cat "$work/$name.out" "$work/$name.rss" >&2
    exit 1
  fi
  echo "$figures $frame"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The first start of each is not counted: Vantra's creates the keychain key, and both
# bring their files into the page cache.
one_run "$bare" warmup-bare >/dev/null
one_run "$vantra" warmup-vantra >/dev/null
: >"$work/bare"
: >"$work/vantra"
for i in $(seq 1 "$runs"); do
  for who in bare vantra; do
    if [ "$who" = bare ]; then program="$bare" label="bare window"; else program="$vantra" label="Vantra"; fi
    one_run "$program" "$who$i" >"$work/line"
    read -r cpu kb frame <"$work/line"
    awk -v i="$i" -v who="$label" -v cpu="$cpu" -v kb="$kb" -v frame="$frame" \
      'BEGIN { printf "run %2d: %-11s CPU %4d ms, peak RSS %6.1f MB, first frame after %4d ms\n", i, who, cpu, kb / 1024, frame }'
    echo "$cpu $kb $frame" >>"$work/$who"
  done
done
for who in bare vantra; do
  for column in 1 2 3; do
    cut -d' ' -f"$column" "$work/$who" | median >"$work/$who.median$column"
  done
done
awk -v vc="$(cat "$work/vantra.median1")" -v bc="$(cat "$work/bare.median1")" \
  -v vk="$(cat "$work/vantra.median2")" -v bk="$(cat "$work/bare.median2")" \
  -v vf="$(cat "$work/vantra.median3")" -v bf="$(cat "$work/bare.median3")" -v n="$runs" \
  'BEGIN {
     printf "startup: Vantra CPU median %d ms, bare window %d ms, ratio %.2f (target ≤ 1.3); peak RSS %+.1f MB (target ≤ +12)\n", vc, bc, vc / bc, (vk - bk) / 1024
     printf "startup: medians over %d runs each: peak RSS Vantra %.1f MB, bare window %.1f MB; first frame Vantra %d ms, bare window %d ms\n", n, vk / 1024, bk / 1024, vf, bf
   }'
