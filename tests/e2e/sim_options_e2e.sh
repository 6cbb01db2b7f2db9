#!/usr/bin/env bash
# The simulated card's set-up options as an operator uses them: a card set
# to 0x310 brings up the address dialogue and is found once 310 is typed; a
# card with axis A only takes start-up traffic on A only, and a host run of
# AXIS B says that axis 2 is not available; bad values end the start with
# status 2 and a message that names the option.
# Usage: sim_options_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1

# Refusals: nothing starts, the message names the option.
refused() {  # option that must be named, arguments...
    local named="$1" status
    shift
    "$indexcon" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    [ "$status" -eq 2 ] || { echo "e2e FAIL: $* exited $status, not 2" >&2; return 1; }
    grep -qF -- "$named" "$work/err" ||
        { echo "e2e FAIL: $* said '$(cat "$work/err")', not naming $named" >&2; return 1; }
    [ ! -s "$work/out" ] || { echo "e2e FAIL: $* printed on standard output" >&2; return 1; }
}
check refused --sim-axes --sim-axes=C
check refused --sim-base --sim-base=XYZ
check refused --sim-inputs --sim-inputs=12
check refused --sim-socket --sim-socket=
check refused --sim-axes --card=ports --sim-axes=A
help="$("$indexcon" --help)"
for option in --card --trace --sim-axes --sim-base --sim-inputs --sim-socket --help --version; do
    grep -qF -- "$option" <<<"$help" || { echo "e2e FAIL: --help lacks $option" >&2; failures=$((failures + 1)); }
done

# The three consoles run side by side (e2e_case).

# --sim-base=310: the start-up probe at 0x300 finds nothing, the dialogue
# appears and typing 310 finds the card.
other_base() {
    e2e_start "$indexcon" --sim-base=310 --sim-socket=off
    check e2e_wait_for "THE SOFTWARE IS NOT DETECTING A TRX640 SERIES INDEXER" 20
    check expect_row 6 "AT ADDRESS HEX 300"
    check answer "HEX?" "310"
    check e2e_wait_for_main_screen
    e2e_keys F9
    check e2e_wait_exit 10
    e2e_cleanup
}

# --sim-axes=A: start-up and the run send commands to axis A; axis B's
# command port sees only the probes' "N" (two at start-up, two for the
# AXIS B line): an absent axis never takes a byte, so nothing follows.
axis_a_only() {
    e2e_start "$indexcon" --sim-axes=A --sim-socket=off --trace="$work/ports.log"
    check e2e_wait_for_main_screen

    # A host run of AXIS B on that card.
    e2e_keys F2
    check e2e_wait_for "ADD MODE"
    e2e_type "x"
    check answer "AXIS?" "B"
    check answer "COMMENTS?" ""
    check e2e_wait_for "F1 - INSERT"
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    e2e_keys F7
    check e2e_wait_for "Axis number 2 is not available"
    check e2e_wait_for "MAIN MODE"
    e2e_keys F9
    check e2e_wait_exit 10
    commands_to() { grep -c " out 0x$1 " "$work/ports.log"; }
    a_bytes=$(commands_to 303)
    b_bytes=$(commands_to 305)
    [ "$a_bytes" -gt 20 ] || { echo "e2e FAIL: only $a_bytes writes to axis A" >&2; failures=$((failures + 1)); }
    [ "$b_bytes" -eq 4 ] || { echo "e2e FAIL: $b_bytes writes to axis B's command port" >&2; failures=$((failures + 1)); }
    e2e_cleanup
}

# --sim-inputs=100001: I6 and I1 are active from power-on, and GET INPUTS
# in terminal mode reads them so.
inputs_at_power_on() {
    e2e_start "$indexcon" --sim-inputs=100001 --sim-socket=off
    check e2e_wait_for_main_screen
    check e2e_enter_terminal_mode
    e2e_type "i"
    check e2e_wait_for "THE INPUTS READ"
    check e2e_wait_for "I6:1 I5:0 I4:0 I3:0 I2:0 I1:1"
    e2e_keys Enter
    check e2e_wait_gone "THE INPUTS READ"
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    e2e_keys F9
    check e2e_wait_exit 10
    e2e_cleanup
}

e2e_case base other_base
e2e_case axes axis_a_only
e2e_case inputs inputs_at_power_on
e2e_collect
e2e_finish "simulated card options e2e" "$work"
