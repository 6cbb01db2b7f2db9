#!/usr/bin/env bash
# The port trace is live: while the console waits for a key, the file holds
# every access of the session so far; the console ended by SIGTERM, SIGHUP
# or SIGINT leaves the same trace as one ended with F10; a trace file that
# cannot be written (a full disk, a pipe whose reader has gone) is reported
# at the end with a non-zero exit status, the terminal given back.
# Usage: trace_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1

# The traffic without its times (the start-up's traffic on the simulated
# card is the same in every session; the times are not).
traffic() { cut -d' ' -f2- "$1"; }

# The console under a shell that says how it ended; its pid in
# $work/NAME.pid, NAME the trace file's name.
start_reporting() {  # trace file
    e2e_start sh -c 'sh -c '\''echo $$ > "$0"; exec "$1" --sim-socket=off --trace="$2"'\'' "$1" "$2" "$3"; echo "indexcon ended $?"; exec sleep 600' \
        sh "$work/$(basename "$1" .log).pid" "$indexcon" "$1"
}

# Each case runs on a console of its own, all at once (e2e_case).
waiting_and_f10() {
    echo "--- the trace is in the file while the console waits for a key"
    start_reporting "$work/f10.log"
    e2e_wait_for_main_screen || exit 1
    sleep 0.5
    cp "$work/f10.log" "$work/waiting.log"
    e2e_keys F10
    check e2e_wait_for "indexcon ended 0"
    [ -s "$work/f10.log" ] || check e2e_fail "the trace is empty"
    cmp -s "$work/waiting.log" "$work/f10.log" ||
        check e2e_fail "while the console waited the trace held $(wc -l < "$work/waiting.log") of its $(wc -l < "$work/f10.log") lines"
}

# The trace is compared with F10's once every case is over.
ended_by_signal() {  # signal, exit status it gives
    echo "--- SIG$1: the console ends as the signal says"
    start_reporting "$work/$1.log"
    e2e_wait_for_main_screen || exit 1
    kill "-$1" "$(cat "$work/$1.pid")"
    check e2e_wait_for "indexcon ended $2"
}

refused_trace() {  # trace file, what the console says of it
    echo "--- a trace that cannot be written is reported: $1"
    start_reporting "$1"
    e2e_wait_for_main_screen || exit 1
    e2e_keys F10
    check e2e_wait_for "indexcon ended 1"
    check e2e_wait_for "indexcon: the port trace $1 is incomplete: $2"
}

mkfifo "$work/fifo"
head -c 10 "$work/fifo" > /dev/null &
reader=$!
e2e_case f10 waiting_and_f10
e2e_case TERM ended_by_signal TERM 143
e2e_case HUP ended_by_signal HUP 129
e2e_case INT ended_by_signal INT 130
e2e_case full refused_trace /dev/full "No space left on device"
e2e_case fifo refused_trace "$work/fifo" "Broken pipe"
e2e_collect
kill "$reader" 2>/dev/null
wait

for signal in TERM HUP INT; do
    echo "--- SIG$signal: the trace is complete"
    cmp -s <(traffic "$work/f10.log") <(traffic "$work/$signal.log") || {
        echo "e2e FAIL: the trace after SIG$signal has $(wc -l < "$work/$signal.log") lines, not $(wc -l < "$work/f10.log")" >&2
        failures=$((failures + 1))
    }
done

e2e_finish "trace e2e" "$work"
