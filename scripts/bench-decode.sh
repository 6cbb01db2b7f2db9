#!/usr/bin/env bash
# What `indexcon decode` costs on a trace larger than any that fits in
# memory at ease: a trace of 7 * 10^6 one-step moves written by
# `indexcon simulate --trace` (about 1.3 GB, over 1 GiB), decoded to
# /dev/null; its lines a second, and the peak memory against that of the
# decode of a trace a tenth as long (a ratio near 1 means memory stays flat
# whatever the trace's size). It needs GNU time (/usr/bin/time) and twice
# the trace's size free in the temporary folder; the traces are deleted at
# the end.
# Usage: scripts/bench-decode.sh [path/to/indexcon [THOUSANDS_OF_MOVES]]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
thousands="${2:-7000}"
[ -x /usr/bin/time ] || { echo "bench-decode: /usr/bin/time (GNU time) is missing" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# About 190 bytes of trace a move; room for both traces and a margin.
needed_kb=$((thousands * 1000 * 190 * 12 / 10 / 1024 + 1024 * 1024))
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$needed_kb" ]; then
    echo "bench-decode: $((needed_kb / 1024)) MB needed in $work, $((free_kb / 1024)) MB free" >&2
    exit 2
fi

# NUM 1, GO, LOOP 2 999, LOOP 2 N: 1000 (N + 1) moves.
trace() {
    printf '"NUM","1","","",""\r\n"GO","","","",""\r\n"LOOP","2","999","",""\r\n"LOOP","2","%s","",""\r\n' \
        $(($1 - 1)) > "MOVES$1.TX6"
    "$indexcon" simulate --until=1000000 --trace="$2" "MOVES$1.TX6" > /dev/null
}
trace "$thousands" long.trace
trace $((thousands / 10)) short.trace

measure() { /usr/bin/time -f '%e %M' "$indexcon" decode "$1" 2>&1 >/dev/null | tail -1; }
read -r long_s long_kb < <(measure long.trace)
read -r short_s short_kb < <(measure short.trace)
lines=$(wc -l < long.trace)
bytes=$(stat -c %s long.trace)
printf 'trace of %d moves: %d lines, %d MB; decoded in %s s, %.1f M lines a second, peak %s KB\n' \
    $((thousands * 1000)) "$lines" $((bytes / 1000000)) "$long_s" \
    "$(awk -v l="$lines" -v s="$long_s" 'BEGIN { print (s > 0 ? l / s / 1e6 : 0) }')" "$long_kb"
printf 'a tenth of it: peak %s KB in %s s (peak ratio %.2f)\n' "$short_kb" "$short_s" \
    "$(awk -v l="$long_kb" -v s="$short_kb" 'BEGIN { print l / s }')"
