#!/usr/bin/env bash
# The cost of `indexcon simulate`: the wall time of the loop NUM 1, GO,
# LOOP 2 10000 (10 001 moves, about 24.5 s of simulated motion), best of five
# runs; the moves a second of a loop of 10^6 moves, best of three (the goal
# is 5 M), and with a second build given, its moves a second on the same
# loop and the ratio of the two; the peak memory of an endless GO loop simulated for 6 minutes
# against 1 hour (a ratio near 1 means memory stays flat on long runs; it
# needs GNU time, /usr/bin/time); and what a plot costs: 10^5 and 10^6 moves
# simulated with and without --plot, their wall time and the peak memory of
# the process and gnuplot under it (a plot must stay within 10 times the run
# without one, and under 100 MB).
# Usage: scripts/bench-simulate.sh [path/to/indexcon [path/to/other/indexcon]]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
other="${2:+$(realpath "$2")}"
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

# NUM 1, GO, LOOP 2 999, LOOP 2 999: 10^6 moves, about 2450 s of motion.
printf '"NUM","1","","",""\r\n"GO","","","",""\r\n"LOOP","2","999","",""\r\n"LOOP","2","999","",""\r\n' > MILLION.TX6
# movesPerSecond INDEXCON: the best of three runs, in millions.
movesPerSecond() {
    local fastest="" run start end
    for run in 1 2 3; do
        start=$(date +%s.%N)
        "$1" simulate --until=100000 MILLION.TX6 > million.txt
        end=$(date +%s.%N)
        fastest=$(awk -v s="$start" -v e="$end" -v b="$fastest" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
    grep -q '^axis A: 1000000 moves' million.txt || { echo "bench-simulate: the loop did not make 10^6 moves" >&2; exit 1; }
    awk -v t="$fastest" 'BEGIN { printf "%.2f", 1 / t }'
}
rate=$(movesPerSecond "$indexcon")
printf 'loop of 10^6 moves: %s M moves a second (best of 3; goal 5)\n' "$rate"
if [ -n "$other" ]; then
    other_rate=$(movesPerSecond "$other")
    printf 'the other build: %s M moves a second; this one %.2f times as fast\n' "$other_rate" \
        "$(awk -v a="$rate" -v b="$other_rate" 'BEGIN { print a / b }')"
fi

if [ -x /usr/bin/time ]; then
    # The endless loop ends at --until, exit status 3.
    peak() { { /usr/bin/time -f %M "$indexcon" simulate --until="$1" FOREVER.TX6 2>&1 >/dev/null || true; } | tail -1; }
    short=$(peak 360)
    long=$(peak 3600)
    printf 'endless GO loop: peak memory %s KB for 360 s, %s KB for 3600 s simulated (ratio %.2f)\n' \
        "$short" "$long" "$(awk -v l="$long" -v s="$short" 'BEGIN { print l / s }')"
else
    echo "endless GO loop: /usr/bin/time (GNU time) is missing, no memory figure"
fi

if [ -x /usr/bin/time ] && command -v gnuplot >/dev/null; then
    # NUM 1, GO, LOOP 2 999 (1000 moves), LOOP 2 N: 1000 (N + 1) moves.
    for outer in 99 999; do
        printf '"NUM","1","","",""\r\n"GO","","","",""\r\n"LOOP","2","999","",""\r\n"LOOP","2","%s","",""\r\n' \
            "$outer" > NESTED.TX6
        measure() { /usr/bin/time -f '%e %M' "$indexcon" simulate "$@" NESTED.TX6 2>&1 >/dev/null | tail -1; }
        read -r bare_s bare_kb < <(measure)
        read -r plot_s plot_kb < <(measure --plot=nested.svg)
        printf '%d moves: %s s and %s KB without a plot, %s s and %s KB with one (%.1f times the time)\n' \
            $((1000 * (outer + 1))) "$bare_s" "$bare_kb" "$plot_s" "$plot_kb" \
            "$(awk -v p="$plot_s" -v b="$bare_s" 'BEGIN { print (b > 0 ? p / b : 0) }')"
    done
else
    echo "plot cost: GNU time or gnuplot is missing, no figure"
fi
