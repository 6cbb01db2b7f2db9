#!/usr/bin/env bash
# The simulated card's live link as a bench user drives it with socat: a
# host run of UNTL 100000 (branching to itself) runs until a client sets I6;
# a client that reads sees the position after a GO in terminal mode, and a
# HOME typed during the move as a byte the card did not take; a
# client that never reads neither slows nor blocks the console; a switch
# passed over in milliseconds reaches a client as both its edges.
# Usage: sim_link_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
sock="$work/sim.sock"

# Sends one request line and takes the answers for a moment.
request() { printf '%s\n' "$1" | timeout 2 socat -t 0.5 - "UNIX-CONNECT:$sock"; }
# The last state line a reading client wrote to its file.
last_state() { grep '"type":"state"' "$1" | tail -n 1; }
wait_for_state() {  # file, text the last state must hold
    local deadline=$((SECONDS + 10))
    until last_state "$1" | grep -qF -- "$2"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "e2e FAIL: the last state lacks $2: $(last_state "$1")" >&2
            return 1
        fi
        sleep 0.05
    done
}

# A switch that a move passes over in a few milliseconds, far less than
# the 20 ms between two states: a reading client sees it made and left as
# io messages at the very steps it spans, and every message's time is at
# or after the one before. Run beside the rest (e2e_case).
every_edge() {
    local edges="$work/edges" log="$work/edges/link.log"
    mkdir -p "$edges"
    printf '%s\n' '[[input]]' 'number = 1' 'name = "NARROW"' 'kind = "position"' 'axis = "A"' \
        'from = 120' 'to = 124' > "$edges/machine.toml"
    e2e_start "$indexcon" --sim-socket="$edges/sim.sock" --sim-machine="$edges/machine.toml"
    check e2e_wait_for_main_screen
    socat -u "UNIX-CONNECT:$edges/sim.sock" "OPEN:$log,creat,trunc" &
    E2E_HELPERS+=($!)
    check wait_for_state "$log" '"position":0'
    check e2e_enter_terminal_mode
    e2e_type "g"
    check e2e_wait_for "POS:         400"
    check wait_for_state "$log" '"position":400,"moving":false'
    e2e_stop_helpers
    local seen
    seen="$(jq -r 'select(.type == "io") | "\(.inputs) \(.positions[0])"' "$log" | tr '\n' ' ')"
    [ "$seen" = "000001 120 000000 125 " ] ||
        { echo "e2e FAIL: the io changes of a move over a narrow switch: $seen" >&2; failures=$((failures + 1)); }
    jq -s -e '[.[] | select(.time != null) | .time] | . == sort' "$log" >/dev/null ||
        { echo "e2e FAIL: a message went back in time: $(jq -c -r 'select(.time != null) | [.type, .time]' "$log" | tr '\n' ' ')" >&2; failures=$((failures + 1)); }
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    e2e_keys F9
    check e2e_wait_exit 10
}
e2e_case edges every_edge

e2e_start "$indexcon" --sim-socket="$sock"
e2e_wait_for_main_screen || exit 1
[ "$(stat -c %a "$sock")" = 600 ] || { echo "e2e FAIL: socket mode $(stat -c %a "$sock")" >&2; failures=$((failures + 1)); }

# A second console leaves the served socket alone and says so.
"$indexcon" --sim-socket="$sock" </dev/null >/dev/null 2>"$work/second.err"
grep -qF "served by a running console" "$work/second.err" ||
    { echo "e2e FAIL: second console said '$(cat "$work/second.err")'" >&2; failures=$((failures + 1)); }

# A malformed request gets an error and the link stays.
request 'not json' >"$work/answer"
grep -qF '"type":"error"' "$work/answer" || { echo "e2e FAIL: no error for a malformed line" >&2; failures=$((failures + 1)); }
# Refusals say what is wrong; a line over 4 KiB is answered before the link closes.
refused_saying() {  # request, text its error must hold
    request "$1" > "$work/answer"
    jq -r 'select(.type == "error") | .message' "$work/answer" | grep -qF -- "$2" ||
        { echo "e2e FAIL: '${1:0:60}' got: $(cat "$work/answer" | cut -c1-200)" >&2; return 1; }
}
check refused_saying '{"input":3.0,"active":true}' '"input" is a whole number from 1 to 6'
check refused_saying '{"input":3,"active":true,"active":false}' 'the key "active" is given twice'
check refused_saying '{"input":3,"active":true,"colour":1}' 'unknown key "colour"'
check refused_saying "{\"inputs\":\"$(head -c 5000 /dev/zero | tr '\0' 1)\"}" 'at most 4096 bytes'

# 1 UNTL 100000, branch to line 1: the run waits for I6 alone.
e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "u"
check answer "X-DON'T CARE:" "100000"
check answer "BRANCH TO WHAT LINE" "1"
check answer "COMMENTS?" ""
check e2e_wait_for "F1 - INSERT"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F7
check e2e_wait_for "RUNNING"
sleep 0.5
check e2e_wait_for "RUNNING" 1
request '{"input":6,"active":true}' >"$work/answer"
check e2e_wait_for "MAIN MODE"
grep -qF '"inputs":"100000"' "$work/answer" || { echo "e2e FAIL: the state after the request: $(tail -n 1 "$work/answer")" >&2; failures=$((failures + 1)); }

# A reading client follows a GO in terminal mode to its end.
socat -u "UNIX-CONNECT:$sock" "OPEN:$work/states,creat,trunc" &
E2E_HELPERS+=($!)
check wait_for_state "$work/states" '"position":0'
check e2e_enter_terminal_mode
e2e_type "g"
check e2e_wait_for "POS:         400"
check wait_for_state "$work/states" '"name":"A","fitted":true,"position":400,"moving":false'
grep -qF '"text":"G"' "$work/states" || { echo "e2e FAIL: no G in the command log" >&2; failures=$((failures + 1)); }
# A HOME typed while the axis still moves is not taken (the axis never gets
# ready for it): the link says so, naming the byte.
e2e_type "n"
check e2e_wait_for "ENTER THE INDEX #"
e2e_type "5000"
e2e_keys Enter
check e2e_wait_for "NUMBER: +   5000"
e2e_type "g"
e2e_type "h"
check e2e_wait_for "ENTER HOMING TYPE"
e2e_type "0"
e2e_keys Enter
check wait_for_state "$work/states" '"position":5400,"moving":false'
grep -qF '"type":"ignored","axis":"A","byte":72' "$work/states" ||
    { echo "e2e FAIL: no ignored H on the link for a HOME during a move" >&2; failures=$((failures + 1)); }
e2e_keys Escape
check e2e_wait_for "MAIN MODE"

# A client that never reads (its output goes to a pipe nobody empties),
# during a host run whose every pass sends a command: the run goes on and
# stops at once on Esc. The run offers the link megabytes a second, so a
# second of it fills the client's socket many times over.
socat "UNIX-CONNECT:$sock" EXEC:"sleep 120" &
E2E_HELPERS+=($!)
e2e_keys F3  # delete the UNTL line
check e2e_wait_for "MAIN MODE"
e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "+"
check answer "COMMENTS?" ""
check e2e_wait_for "F1 - INSERT"
e2e_type "j"
check answer "JUMP TO LINE?" "1"
check answer "COMMENTS?" ""
check e2e_wait_for "F1 - INSERT"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F7
check e2e_wait_for "RUNNING"
sleep 1
e2e_keys Escape
check e2e_wait_for "MAIN MODE" 3
check wait_for_state "$work/states" '"direction":"+"'

# A client that writes the same valid request without pause (I6 active, as
# the run's UNTL wants it) costs the run a bounded share: the card takes
# commands at more than half the pace it has without it (the reading client
# counts them), and Esc stops the run at once.
# Every command the card took: those in the log and those it counted as skipped.
commands_seen() {
    awk '/"type":"command"/ { n++ } /"type":"skipped"/ { sub(/.*"count":/, ""); n += $0 + 0 }
         END { print n + 0 }' "$work/states"
}
commands_in_1s() {
    e2e_keys F7
    e2e_wait_for "RUNNING" 5 || return 1
    local before
    before=$(commands_seen)
    sleep 1
    echo $(($(commands_seen) - before))
    e2e_keys Escape
    e2e_wait_for "MAIN MODE" 3 >/dev/null || return 1
}
alone=$(commands_in_1s)
yes '{"input":6,"active":true}' | socat -u - "UNIX-CONNECT:$sock" 2>/dev/null &
E2E_HELPERS+=($!)
sleep 0.5
flooded=$(commands_in_1s) || { echo "e2e FAIL: Esc did not stop the run under a flooding client" >&2; failures=$((failures + 1)); }
echo "commands in 1 s: $alone alone, $flooded beside a flooding client"
[ "${flooded:-0}" -gt $((alone / 2)) ] ||
    { echo "e2e FAIL: a flooding client slowed the run from $alone to $flooded commands in 1 s" >&2; failures=$((failures + 1)); }

e2e_keys F9
check e2e_wait_exit 10
[ ! -e "$sock" ] || { echo "e2e FAIL: the socket is left behind" >&2; failures=$((failures + 1)); }
e2e_stop_helpers
e2e_collect
e2e_finish "simulated card link e2e" "$work"
