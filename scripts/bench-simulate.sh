#!/usr/bin/env bash
# The cost of `indexcon simulate`: the wall time of the loop NUM 1, GO,
# LOOP 2 10000 (10 001 moves, about 24.5 s of simulated motion), best of five
# runs, and the peak memory of an endless GO loop simulated for 6 minutes
# against 1 hour (a ratio near 1 means memory stays flat on long runs; it
# needs GNU time, /usr/bin/time).
# Usage: scripts/bench-simulate.sh [path/to/indexcon]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '"NUM","1","","",""\r\n"GO","","","",""\r\n"LOOP","2","10000","",""\r\n' > LOOP.TX6
printf '"NUM","1","","",""\r\n"GO","","","",""\r\n"GOTO","1","","",""\r\n' > FOREVER.TX6

best=""
for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$indexcon" simulate LOOP.TX6 > report.txt
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
done
simulated=$(sed -n 's/^simulated time: \([0-9.]*\) s$/\1/p' report.txt)
printf 'loop of 10001 moves: %.3f s wall for %s s simulated (best of 5)\n' "$best" "$simulated"

if [ -x /usr/bin/time ]; then
    peak() { /usr/bin/time -f %M "$indexcon" simulate --until="$1" FOREVER.TX6 2>&1 >/dev/null | tail -1; }
    short=$(peak 360)
    long=$(peak 3600)
    printf 'endless GO loop: peak memory %s KB for 360 s, %s KB for 3600 s simulated (ratio %.2f)\n' \
        "$short" "$long" "$(awk -v l="$long" -v s="$short" 'BEGIN { print l / s }')"
else
    echo "endless GO loop: /usr/bin/time (GNU time) is missing, no memory figure"
fi
