#!/usr/bin/env bash
# What a bench machine costs `indexcon simulate`: 10 000 cycles of the
# indexing table's clamp cycle (open the clamp, wait for its sensor, index
# 400 steps, close it, wait for the sensor, WAIT 1) with the sensor driven by
# the machine file of examples/indexing-table, against the same run with the
# sensor's changes scheduled by hand (--inputs, taken from the machine run's
# own CSV, so both runs see the same inputs at the same moments and must end
# alike). Wall time, best of three runs each, and their ratio; the machine's
# run should cost no more than twice the scheduled one.
# Usage: scripts/bench-machine.sh [path/to/indexcon]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/examples/indexing-table/machine.toml" .
record() { printf '"%s","%s","%s","",""\r\n' "$@"; }
{
    record AXIS A ""
    record BASE 400 ""
    record MAX 1000 ""
    record OUT XXXXX0 ""
    record UNTL XXXXX0 5
    record NUM 400 ""
    record GO "" ""
    record FNSH "" ""
    record OUT XXXXX1 ""
    record UNTL XXXXX1 10
    record WAIT 1 ""
    record LOOP 4 9999
    record QUIT "" ""
} > CYCLE.TX6
until=100000

"$indexcon" simulate --machine=machine.toml --until=$until --csv=machine.csv CYCLE.TX6 > machine.txt
# Every change of the inputs the machine made, as a schedule.
awk -F, 'NR > 1 && $6 != last { print $1, $6; last = $6 }' machine.csv > inputs
"$indexcon" simulate --inputs=inputs --until=$until CYCLE.TX6 > scheduled.txt
if ! diff -q machine.txt scheduled.txt >/dev/null; then
    echo "the two runs differ:" >&2
    diff machine.txt scheduled.txt >&2
    exit 1
fi

best() {  # command...: the best wall time of three runs, in seconds
    local run start end fastest=""
    for run in 1 2 3; do
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        fastest=$(awk -v s="$start" -v e="$end" -v b="$fastest" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
    echo "$fastest"
}
with_machine=$(best "$indexcon" simulate --machine=machine.toml --until=$until CYCLE.TX6)
scheduled=$(best "$indexcon" simulate --inputs=inputs --until=$until CYCLE.TX6)
cycles=$(sed -n 's/^output changes: \([0-9]*\)$/\1/p' machine.txt)
simulated=$(sed -n 's/^simulated time: \([0-9.]*\) s$/\1/p' machine.txt)
printf '10000 clamp cycles (%s output changes, %s s simulated, %s input changes):\n' \
    "$cycles" "$simulated" "$(wc -l < inputs)"
printf '  with the machine file: %.3f s wall; scheduled by hand: %.3f s wall (ratio %.2f, best of 3)\n' \
    "$with_machine" "$scheduled" "$(awk -v m="$with_machine" -v s="$scheduled" 'BEGIN { print m / s }')"
