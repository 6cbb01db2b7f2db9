#!/usr/bin/env bash
# The bench machine as its users meet it: the worked examples run through
# `simulate --machine` and end as their READMEs say; machine files that
# cannot be used are refused with FILE:LINE and status 2 before anything
# starts; every key the README documents is accepted; the console with
# --sim-machine tells the live link its wired inputs, lets a client force one
# and release it; and a host run of an I/O program on the console, the same
# program run on the card, and `simulate --machine` of both agree on the
# order and the positions of the I/O events.
# Usage: machine_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
root="$(cd "$here/../.." && pwd)"

work="$(mktemp -d)"
cd "$work" || exit 1
sock="$work/sim.sock"
fail() { echo "e2e FAIL: $*" >&2; return 1; }

# --- the examples -------------------------------------------------------------
# example folder, program, then "field=value" the JSON report must hold, for
# the host run and the run on the card alike.
example() {
    local folder="$root/examples/$1" program=$2 on_card report field
    shift 2
    for on_card in "" "--on-card=A"; do
        report="$("$indexcon" simulate --machine="$folder/machine.toml" $on_card --report=json \
                  "$folder/$program")" || { fail "$program $on_card: status $?"; return 1; }
        for field in "$@"; do
            [ "$(jq -c "${field%%=*}" <<<"$report")" = "${field#*=}" ] ||
                { fail "$program $on_card: ${field%%=*} is $(jq -c "${field%%=*}" <<<"$report"), not ${field#*=}"; return 1; }
        done
    done
}
check example indexing-table TABLE.TX6 .axes.A.position=3200 .axes.A.moves=9 .output_changes=16
check example limit-switches SHUTTLE.TX6 .axes.A.position=-2000 .axes.A.steps=22000 .output_changes=6
check example pick-and-place PICK.TX6 .axes.A.position=0 .axes.A.moves=10 .output_changes=10
# The host runs end on their QUIT line, as the READMEs say.
for expected in "indexing-table/TABLE.TX6:16" "limit-switches/SHUTTLE.TX6:18" "pick-and-place/PICK.TX6:19"; do
    file="${expected%%:*}"
    got="$("$indexcon" simulate --machine="$root/examples/${file%%/*}/machine.toml" --report=json \
           "$root/examples/$file" | jq -c '[.ended, .line]')"
    [ "$got" = "[\"quit\",${expected#*:}]" ] || { fail "$file ended $got"; failures=$((failures + 1)); }
done

# --- refusals -------------------------------------------------------------------
printf '"QUIT","","","",""\r\n' > Q.TX6
printf '[[input]]\nnumber = 1\nname = "S"\nkind = "position"\naxis = "B"\nfrom = 1\nto = 2\n' > onB.toml
refused() {  # expected text on standard error, command...
    local expected=$1 status
    shift
    "$@" </dev/null >/dev/null 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || { fail "$* ended with $status, not 2"; return 1; }
    grep -qF -- "$expected" "$work/err" || { fail "$* said: $(cat "$work/err")"; return 1; }
}
check refused "onB.toml:5: \"axis\" names axis B, which is not fitted" \
    "$indexcon" simulate --machine=onB.toml --sim-axes=A Q.TX6
check refused "indexcon: --sim-machine: onB.toml:5: \"axis\" names axis B, which is not fitted" \
    "$indexcon" --sim-machine=onB.toml --sim-axes=A --sim-socket=off
check refused "--sim-machine sets up the simulated card and cannot be used with --card=ports" \
    "$indexcon" --card=ports --sim-machine=onB.toml
check refused "missing.toml: cannot read it" "$indexcon" simulate --machine=missing.toml Q.TX6
# A FIFO is refused at once, never waited on.
mkfifo bench.fifo
check refused "bench.fifo: cannot read it: not a regular file" \
    timeout 10 "$indexcon" simulate --machine=bench.fifo Q.TX6

# --- every key the README documents is accepted ---------------------------------
# The README's machine file example (its ```toml block) is read as it stands,
# and holds every key of the README's key table.
awk '/^```toml/ {inside = 1; next} /^```/ {inside = 0} inside' "$root/README.md" > readme.toml
readme_keys() { grep -oE '^\| `[a-z_]+`' "$root/README.md" | tr -d '|` '; }
check_readme_keys() {
    [ -s readme.toml ] || { fail "the README has no \`\`\`toml block"; return 1; }
    "$indexcon" simulate --machine=readme.toml Q.TX6 >/dev/null 2>"$work/err" ||
        { fail "the README's machine file is refused: $(cat "$work/err")"; return 1; }
    local key count=0
    for key in $(readme_keys); do
        count=$((count + 1))
        grep -qE "^\\[?\\[?[[:space:]]*$key([[:space:]]*=|\\.|\\])" readme.toml ||
            { fail "the README documents \"$key\" but its example does not use it"; return 1; }
    done
    [ "$count" -ge 15 ] || { fail "only $count keys found in the README's key table"; return 1; }
}
check check_readme_keys

# --- the console with a machine: the live link ---------------------------------
# The events of a run: "SIGNAL=VALUE POSITION" for each change of an input
# or output, from lines "INPUTS OUTPUTS POSITION" (patterns I6/O6 first).
events() {
    awk '{
        if (NR > 1) {
            for (i = 1; i <= 6; i++) {
                if (substr($1, i, 1) != substr(pin, i, 1)) print "I" (7 - i) "=" substr($1, i, 1), $3
                if (substr($2, i, 1) != substr(pout, i, 1)) print "O" (7 - i) "=" substr($2, i, 1), $3
            }
        }
        pin = $1; pout = $2
    }'
}
csv_events() { awk -F, 'NR > 1 { print $6, $7, $2 }' "$1" | events; }
link_events() {
    jq -r 'select(.type == "state") | "\(.inputs) \(.outputs) \(.axes[0].position)"' "$1" | events
}
# Two runs agree when each signal changes in the same order, at positions
# no more than `steps` apart.
agree() {  # name, steps, events file, events file
    local name=$1 steps=$2 a b
    a="$(sort -s -k1,1 "$3")"
    b="$(sort -s -k1,1 "$4")"
    [ -n "$a" ] || { fail "$name: no events"; return 1; }
    paste -d' ' <(echo "$a") <(echo "$b") | awk -v name="$name" -v steps="$steps" '
        { if ($1 != $3 || ($2 - $4) > steps || ($4 - $2) > steps) { print name ": " $0; bad = 1 } }
        END { exit bad }' >&2 || { fail "$name disagree:"; diff <(echo "$a") <(echo "$b") >&2; return 1; }
    [ "$(wc -l <<<"$a")" = "$(wc -l <<<"$b")" ] || { fail "$name: $(wc -l <<<"$a") and $(wc -l <<<"$b") events"; return 1; }
}

cp "$here/machine/AGREE.TX6" "$here/machine/agree.toml" .
"$indexcon" simulate --machine=agree.toml --csv=host.csv AGREE.TX6 >/dev/null || fail "simulate of AGREE.TX6"
"$indexcon" simulate --machine=agree.toml --on-card=A --csv=card.csv AGREE.TX6 >/dev/null ||
    fail "simulate --on-card of AGREE.TX6"
csv_events host.csv > sim-host.events
csv_events card.csv > sim-card.events
# Under the virtual clock both runs see every change where it happens.
check agree "simulate host/card" 0 sim-host.events sim-card.events

e2e_start "$indexcon" --sim-machine=agree.toml --sim-socket="$sock"
e2e_wait_for_main_screen || exit 1

# A client is told the wired inputs after its first state.
timeout 2 socat -t 0.5 -u "UNIX-CONNECT:$sock" - > first 2>/dev/null
check_first() {
    [ "$(sed -n 1p first | jq -r .type)" = state ] || { fail "first line: $(sed -n 1p first)"; return 1; }
    [ "$(sed -n 1p first | jq -r '.wired + " " + .forced')" = "000011 000000" ] ||
        { fail "first state: $(sed -n 1p first)"; return 1; }
    [ "$(sed -n 2p first | jq -c .)" = '{"type":"machine","inputs":[{"number":1,"name":"LIMIT","kind":"position"},{"number":2,"name":"CLAMPED","kind":"output"}]}' ] ||
        { fail "second line: $(sed -n 2p first)"; return 1; }
}
check check_first

# A client forces a wired input and releases it; the state says so.
request() { printf '%s\n' "$1" | timeout 2 socat -t 0.5 - "UNIX-CONNECT:$sock"; }
last_state() { grep '"type":"state"' "$1" | tail -n 1; }
check_forcing() {
    request '{"input":2,"active":true}' > answer
    [ "$(last_state answer | jq -r '.inputs + " " + .forced')" = "000010 000010" ] ||
        { fail "forced: $(last_state answer)"; return 1; }
    request '{"input":2,"force":false}' > answer
    [ "$(last_state answer | jq -r '.inputs + " " + .forced')" = "000000 000000" ] ||
        { fail "released: $(last_state answer)"; return 1; }
}
check check_forcing

# Waits until the link log holds a state at rest with all inputs and outputs
# off after one with output 1 on: the run is over.
wait_for_end() {  # file
    local deadline=$((SECONDS + 20))
    until awk 'index($0, "\"outputs\":\"000001\"") {on = 1}
               on && index($0, "\"inputs\":\"000000\",\"outputs\":\"000000\"") &&
               !index($0, "\"running\":true") && !index($0, "\"moving\":true") {found = 1}
               END {exit !found}' "$1"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "the run in $1 did not end; its last states (time inputs outputs running moving):"
            jq -r 'select(.type == "state") | "\(.time) \(.inputs) \(.outputs) \(.axes[0].running) \(.axes[0].moving)"' "$1" |
                tail -n 12 >&2
            e2e_dump
            return 1
        fi
        sleep 0.1
    done
}

e2e_keys F5
check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "AGREE"
check e2e_wait_for "F1 - INSERT"
socat -u "UNIX-CONNECT:$sock" "OPEN:$work/host.log,creat,trunc" &
E2E_HELPERS+=($!)
sleep 0.3
e2e_keys F7
check e2e_wait_for "RUNNING"
check e2e_wait_for "MAIN MODE" 20
check wait_for_end host.log
e2e_stop_helpers
link_events host.log > console-host.events

socat -u "UNIX-CONNECT:$sock" "OPEN:$work/card.log,creat,trunc" &
E2E_HELPERS+=($!)
sleep 0.3
e2e_keys F6
check e2e_wait_for "F5-PROG SEND"
e2e_keys F5
check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
check e2e_wait_for "F7-PROG RUN"
e2e_keys F7
check answer "EXECUTE PROGRAM TO AXIS A OR AXIS B:?" "a"
check wait_for_end card.log
# The log starts where the host run left the axis: from the card's run on.
awk 'index($0, "\"running\":true") {on = 1} on' card.log > card-run.log
e2e_stop_helpers
link_events card-run.log > console-card.events

# The card run starts where the host run ended (position 100, all off), and
# its HOME brings the axis back to 0 first, as the host run's HOME did.
# The link serves a console kept busy by a host run every 50 ms, so it may
# see a change that late: at the card's top rate of 1000 Hz, 50 steps on.
check agree "console host run / simulate" 50 sim-host.events console-host.events
check agree "console card run / simulate --on-card" 50 sim-card.events console-card.events
check agree "console host run / console card run" 50 console-host.events console-card.events

e2e_keys F9
check e2e_wait_exit 10
e2e_finish "bench machine e2e" "$work"
