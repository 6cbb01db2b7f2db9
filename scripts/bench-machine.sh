#!/usr/bin/env bash
# What a bench machine costs `indexcon simulate`: 10 000 cycles of the
# indexing table's clamp cycle (open the clamp, wait for its sensor, index
# 400 steps, close it, wait for the sensor, WAIT 1) with the sensor driven by
# the machine file of examples/indexing-table, against the same run with the
# sensor's changes scheduled by hand (--inputs, taken from the machine run's
# own CSV, so both runs see the same inputs at the same moments and must end
# alike). Wall time, best of three runs each, and their ratio; the machine's
# run should cost no more than 1.2 times the scheduled one.
# Then every input wired at once (a 1 kHz pulse, three position switches
# and two sensors following an output) behind 10^5 one-step moves there and
# back, against the same program with no machine: at most 1.5 times.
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

# NUM 1, then there and back (output 1 on, then off) 1000 x 50 times.
{
    record NUM 1 ""
    record DIR+ "" ""
    record GO "" ""
    record FNSH "" ""
    record OUT XXXXX1 ""
    record DIR- "" ""
    record GO "" ""
    record FNSH "" ""
    record OUT XXXXX0 ""
    record LOOP 2 999
    record LOOP 2 49
    record QUIT "" ""
} > SIX.TX6
wired() {  # number name kind keys...
    printf '[[input]]\nnumber = %s\nname = "%s"\nkind = "%s"\n' "$1" "$2" "$3"
    shift 3
    printf '%s\n' "$@"
}
{
    wired 1 TICK pulse "period = 0.001" "width = 0.0005"
    wired 2 "AT 1" position 'axis = "A"' "from = 1" "to = 1"
    wired 3 "AT 0" position 'axis = "A"' "from = 0" "to = 0"
    wired 4 BEYOND position 'axis = "A"' "from = 1" "to = 100"
    wired 5 CLAMP output "output = 1" "on_delay = 0.0002" "off_delay = 0.0001"
    wired 6 OPEN output "output = 1" "invert = true"
} > six.toml
"$indexcon" simulate --machine=six.toml SIX.TX6 > six.txt
"$indexcon" simulate SIX.TX6 > bare.txt
if ! diff -q six.txt bare.txt >/dev/null; then
    echo "the six-input run ends unlike the bare one:" >&2
    diff six.txt bare.txt >&2
    exit 1
fi
six=$(best "$indexcon" simulate --machine=six.toml SIX.TX6)
bare=$(best "$indexcon" simulate SIX.TX6)
echo '100000 one-step moves with all six inputs wired:'
printf '  with the machine file: %.3f s wall; no machine: %.3f s wall (ratio %.2f, best of 3)\n' \
    "$six" "$bare" "$(awk -v m="$six" -v s="$bare" 'BEGIN { print m / s }')"
