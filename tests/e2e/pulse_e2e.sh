#!/usr/bin/env bash
# Short input events: a machine whose input 1 pulses for 20 us once a
# second, and programs that wait for each pulse (UNTL, and an INPT/GOTO
# loop), answer it on output 1 and count five. The console's host run (F7)
# paces its waits and wakes later than a pulse this short lasts, yet sees
# every pulse as a PC polling without a pause does; `simulate --machine`
# sees the same ones.
# The output events of both, decoded from their traces, show every pulse.
# Usage: pulse_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
fail() { echo "e2e FAIL: $*" >&2; return 1; }

printf '[[input]]\nnumber = 1\nname = "PULSE"\nkind = "pulse"\nstart = 3\nperiod = 1\nwidth = 0.00002\n' > pulse.toml
program() {  # file, then "COMMAND|PARAM1|PARAM2" lines
    local file=$1 line a b c
    shift
    : > "$file"
    for line in "$@"; do
        IFS='|' read -r a b c <<<"$line"
        printf '"%s","%s","%s","",""\r\n' "$a" "$b" "$c" >> "$file"
    done
}
program UNTIL.TX6 "UNTL|XXXXX1|1" "OUT|XXXXX1|" "UNTL|XXXXX0|3" "OUT|XXXXX0|" "LOOP|1|4" "QUIT||"
program POLL.TX6 "INPT|XXXXX1|3" "GOTO|1|" "OUT|XXXXX1|" "INPT|XXXXX0|6" "GOTO|4|" "OUT|XXXXX0|" \
    "LOOP|1|4" "QUIT||"

# The output changes of a trace after the start-up, each as the second of
# the pulse it answers and the value.
output_events() {
    "$indexcon" decode "$1" | awk '$2 == "IO" && $3 == "outputs" && $1 > 2.5 { printf "%d %s\n", $1 + 0.5, $4 }'
}
expected_events() { for s in 3 4 5 6 7; do echo "$s 000001"; echo "$s 000000"; done; }

simulate_program() {  # name
    local name=$1
    "$indexcon" simulate --machine=pulse.toml --trace="sim-$name.log" "$name.TX6" > "sim-$name.report" ||
        { fail "simulate $name: status $?"; return 1; }
    [ "$(output_events "sim-$name.log")" = "$(expected_events)" ] ||
        { fail "simulate $name events:"; output_events "sim-$name.log" >&2; return 1; }
}
check simulate_program UNTIL
check simulate_program POLL

# Both programs in one console, one after the other: each run answers five
# pulses in a row (from whichever comes first after F7), on and off within
# the pulse's second, and ends.
console_program() {  # name
    e2e_keys F5
    answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "$1" || return 1
    e2e_wait_for "F1 - INSERT" || return 1
    e2e_keys F7
    e2e_wait_for "RUNNING" || return 1
    e2e_wait_gone "RUNNING" 20 || { fail "$1: the console's run did not end"; return 1; }
}
e2e_start "$indexcon" --sim-machine=pulse.toml --sim-socket=off --trace=console.log
e2e_wait_for_main_screen || exit 1
check console_program UNTIL
check console_program POLL
e2e_keys F9
check e2e_wait_exit 10
five_pulses_twice() {
    output_events console.log > console.events
    awk 'NR % 2 == 1 { second = $1; if ($2 != "000001") bad = 1
                       if ((NR - 1) % 10 != 0 && second != last + 1) bad = 1; last = second }
         NR % 2 == 0 { if ($1 != second || $2 != "000000") bad = 1 }
         END { exit bad || NR != 20 }' console.events ||
        { fail "the console's output events (second, value):"; cat console.events >&2; return 1; }
}
check five_pulses_twice

e2e_finish "pulse e2e" "$work"
