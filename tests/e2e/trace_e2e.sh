#!/usr/bin/env bash
# The port trace is live: while the console waits for a key, the file holds
# every access of the session so far; the console ended by SIGTERM, SIGHUP
# or SIGINT leaves the same trace as one ended with F10; a trace file that
# cannot be written (a full disk) is reported at the end with a non-zero
# exit status, the terminal given back; a name that is a FIFO, a device or a
# symbolic link is refused at once, before the screen, and left as it is.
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
start_reporting() {  # trace file, [a shell command run first: a limit]
    e2e_start sh -c 'sh -c '\''echo $$ > "$0"; eval "$3"; exec "$1" --sim-socket=off --trace="$2"'\'' "$1" "$2" "$3" "$4"; echo "indexcon ended $?"; exec sleep 600' \
        sh "$work/$(basename "$1" .log).pid" "$indexcon" "$1" "${2:-}"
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

# A message longer than a row, looked for in the rows joined (once the
# shell has said how the console ended, all of it is on the screen).
screen_says() {
    e2e_screen | tr -d '\n' | grep -qF -- "$1" || e2e_fail "the screen does not say \"$1\""
}

# A disk that takes nothing more: the file-size limit of the console alone
# stands for it (the pane's messages go to the terminal, not to a file).
full_disk() {
    echo "--- a trace the disk does not take is reported"
    start_reporting "$work/full.log" "ulimit -f 0"
    e2e_wait_for_main_screen || exit 1
    e2e_keys F10
    check e2e_wait_for "indexcon ended 1"
    check screen_says "indexcon: the port trace $work/full.log is incomplete: File too large"
}

refused_at_once() {  # trace file, why it is refused, [the name as said]
    echo "--- a trace name that is no plain file is refused at once: $1"
    start_reporting "$1"
    check e2e_wait_for "indexcon ended 2"
    check screen_says "indexcon: cannot open trace file ${3:-$1}: $2"
}

mkfifo "$work/fifo"
echo precious > "$work/victim"
ln -s "$work/victim" "$work/planted.log"
e2e_case f10 waiting_and_f10
e2e_case TERM ended_by_signal TERM 143
e2e_case HUP ended_by_signal HUP 129
e2e_case INT ended_by_signal INT 130
e2e_case full full_disk
e2e_case fifo refused_at_once "$work/fifo" "it is a FIFO, not a regular file"
e2e_case device refused_at_once /dev/full "it is a device, not a regular file"
e2e_case link refused_at_once "$work/planted.log" "it is a symbolic link, which is not followed"
# Control bytes in the name are said as \xHH, never sent to the terminal.
mkfifo "$work/c"$'\033[2J\001'"fifo"
e2e_case control refused_at_once "$work/c"$'\033[2J\001'"fifo" "it is a FIFO, not a regular file" "$work/c\x1b[2J\x01fifo"
e2e_collect
[ "$(cat "$work/victim")" = precious ] || { echo "e2e FAIL: the trace was written through a link" >&2; failures=$((failures + 1)); }
[ -p "$work/fifo" ] && [ -L "$work/planted.log" ] || { echo "e2e FAIL: a refused name was replaced" >&2; failures=$((failures + 1)); }

for signal in TERM HUP INT; do
    echo "--- SIG$signal: the trace is complete"
    cmp -s <(traffic "$work/f10.log") <(traffic "$work/$signal.log") || {
        echo "e2e FAIL: the trace after SIG$signal has $(wc -l < "$work/$signal.log") lines, not $(wc -l < "$work/f10.log")" >&2
        failures=$((failures + 1))
    }
done

e2e_finish "trace e2e" "$work"
