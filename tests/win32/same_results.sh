#!/usr/bin/env bash
# The Windows build computes what the Linux build computes: the same
# programs simulated by both give byte for byte the same JSON report, the
# same CSV of the motion and the same exit status, in a host run and run on
# the card. The programs are the speeds that round on a tie (a register step
# apart where the x87 keeps 80 bits), programs made by a seeded generator
# (speeds with tenths, ramps, WAITs, loops, outputs, moves on one and on
# both axes) and the worked examples with their machines.
#
# Usage: tests/win32/same_results.sh LINUX_INDEXCON WINDOWS_INDEXCON [COUNT [SEED]]
#   The two commands run "indexcon" (for Windows, a launcher that runs
#   indexcon.exe under Wine); COUNT generated programs (40), from SEED (29).
# Prints one line per difference (and the diff), then the last line
# "N runs of M programs: the same" or "N of M runs differ"; exits 1 on any.
set -uo pipefail
[ $# -ge 2 ] || { sed -n '10,14s/^# \{0,1\}//p' "$0" >&2; exit 2; }
linux=$(realpath "$1") windows=$(realpath "$2") count=${3:-40} seed=${4:-29}
examples=$(cd "$(dirname "$0")/../../examples" && pwd) || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/same-results.XXXXXX")
trap 'rm -rf "$work"' EXIT

line() { printf '"%s","%s","%s","",""\r\n' "$1" "${2:-}" "${3:-}"; }

# The speeds whose register value the encoding rounds from an exact half:
# base 703.1, 1177.1 and 1326.1 Hz with divider 7 (max 3200 Hz), 4921.7,
# 8239.7 and 9282.7 Hz with divider 1 (max 20000 Hz).
tie_program() {
    local max=$1 base
    shift
    for base in "$@"; do
        line MAX "$max"
        line BASE "$base"
        line NUM 2000
        line GO
        line FNSH
    done
}
tie_program 3200 703.1 1177.1 1326.1 >"$work/tie-divider-7.TX6"
tie_program 20000 4921.7 8239.7 9282.7 >"$work/tie-divider-1.TX6"

# COUNT programs of 8 to 24 lines from SEED; awk's generator gives the same
# numbers for the same seed on every run.
awk -v count="$count" -v seed="$seed" -v dir="$work" '
function pick(n) { return int(rand() * n) }
function tenths(lo, hi) { return sprintf("%.1f", lo + pick((hi - lo) * 10 + 1) / 10) }
function put(file, a, b) { printf "\"%s\",\"%s\",\"\",\"\",\"\"\r\n", a, b > file }
function loop(file, line, times) { printf "\"LOOP\",\"%d\",\"%d\",\"\",\"\"\r\n", line, times > file }
function outputs(   i, text) { for (i = 0; i < 6; i++) text = text substr("01X", 1 + pick(3), 1); return text }
BEGIN {
    srand(seed)
    ties[0] = "703.1"; ties[1] = "1177.1"; ties[2] = "1326.1"
    ties[3] = "4921.7"; ties[4] = "8239.7"; ties[5] = "9282.7"
    for (p = 1; p <= count; p++) {
        file = sprintf("%s/generated-%03d.TX6", dir, p)
        lines = 8 + pick(17)
        for (l = 0; l < lines; l++) {
            r = pick(100)
            if (r < 10)      put(file, "AXIS", (pick(3) == 0 ? "A" : (pick(2) ? "AB" : "B")))
            else if (r < 22) put(file, "MAX", tenths(100, 24444))
            else if (r < 32) put(file, "BASE", pick(4) == 0 ? ties[pick(6)] : tenths(5, 20000))
            else if (r < 38) put(file, "ACCL", 1 + pick(127))
            else if (r < 44) put(file, "DECL", 1 + pick(127))
            else if (r < 54) put(file, "NUM", 1 + pick(3000))
            else if (r < 58) put(file, "POS", pick(5000))
            else if (r < 62) put(file, (pick(2) ? "DIR+" : "DIR-"), "")
            else if (r < 78) put(file, "GO", "")
            else if (r < 87) put(file, "FNSH", "")
            else if (r < 90) put(file, "OUT", outputs())
            else if (r < 93 && l > 0) loop(file, 1 + pick(l), 1 + pick(3))
            else             put(file, "WAIT", pick(2) ? pick(3) : tenths(0, 2))
        }
        close(file)
    }
}'

runs=0
differing=0
# compare NAME ARGS...: both builds simulate with ARGS; JSON on standard
# output, the CSV in a file of each, and the exit status.
compare() {
    local name=$1 build status
    shift
    for build in linux windows; do
        local program=$linux
        [ "$build" = windows ] && program=$windows
        (cd "$work" && "$program" simulate --report=json --csv="$name.$build.csv" "$@" \
            >"$name.$build.json" 2>"$name.$build.err"; echo "$?" >"$name.$build.status")
    done
    runs=$((runs + 1))
    local same=1 kind
    for kind in json csv status; do
        if ! cmp -s "$work/$name.linux.$kind" "$work/$name.windows.$kind"; then
            [ "$same" -eq 0 ] || echo "DIFFERENT: simulate $* ($name)"
            same=0
            echo "--- $kind: Linux above, Windows below"
            diff "$work/$name.linux.$kind" "$work/$name.windows.$kind" | head -20
        fi
    done
    [ "$same" -eq 1 ] || differing=$((differing + 1))
}

programs=0
for file in "$work"/*.TX6; do
    programs=$((programs + 1))
    name=$(basename "$file" .TX6)
    compare "$name.host" "$(basename "$file")"
    compare "$name.card" --on-card=A "$(basename "$file")"
done
# The worked examples, their inputs driven by their machines.
for bench in "$examples"/*/; do
    [ -f "$bench/machine.toml" ] || continue
    for file in "$bench"*.TX6; do
        programs=$((programs + 1))
        name=example-$(basename "$bench")
        compare "$name.host" --machine="$bench/machine.toml" "$file"
        compare "$name.card" --on-card=A --machine="$bench/machine.toml" "$file"
    done
done

if [ "$differing" -eq 0 ]; then
    echo "$runs runs of $programs programs: the same"
else
    echo "$differing of $runs runs differ"
    exit 1
fi
