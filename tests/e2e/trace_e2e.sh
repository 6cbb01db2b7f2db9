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

# The console under a shell that says how it ended; its pid in $work/pid.
start_reporting() {  # trace file
    e2e_start sh -c 'sh -c '\''echo $$ > "$0"; exec "$1" --sim-socket=off --trace="$2"'\'' "$1" "$2" "$3"; echo "indexcon ended $?"; exec sleep 600' \
        sh "$work/pid" "$indexcon" "$1"
}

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
e2e_cleanup

for signal in TERM HUP INT; do
    echo "--- SIG$signal: the trace is complete"
    start_reporting "$work/$signal.log"
    e2e_wait_for_main_screen || exit 1
    kill "-$signal" "$(cat "$work/pid")"
    case $signal in TERM) want=143 ;; HUP) want=129 ;; INT) want=130 ;; esac
    check e2e_wait_for "indexcon ended $want"
    cmp -s <(traffic "$work/f10.log") <(traffic "$work/$signal.log") ||
        check e2e_fail "the trace after SIG$signal has $(wc -l < "$work/$signal.log") lines, not $(wc -l < "$work/f10.log")"
    e2e_cleanup
done

echo "--- a trace the disk does not take is reported"
start_reporting /dev/full
e2e_wait_for_main_screen || exit 1
e2e_keys F10
check e2e_wait_for "indexcon ended 1"
check e2e_wait_for "indexcon: the port trace /dev/full is incomplete: No space left on device"
e2e_cleanup

echo "--- a trace into a pipe whose reader has gone is reported"
mkfifo "$work/fifo"
head -c 10 "$work/fifo" > /dev/null &
reader=$!
start_reporting "$work/fifo"
e2e_wait_for_main_screen || exit 1
e2e_keys F10
check e2e_wait_for "indexcon ended 1"
check e2e_wait_for "indexcon: the port trace $work/fifo is incomplete: Broken pipe"
kill "$reader" 2>/dev/null
wait

e2e_finish "trace e2e" "$work"
