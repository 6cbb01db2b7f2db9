#!/usr/bin/env bash
# The download and the card-side run through a real terminal: a short
# program is written in add mode, F6 opens the option menu, F5 sends it to
# axis A and F7 starts it there. Both return to the option menu; the port
# trace shows the program header and records reaching axis A's command port,
# then the run command, and nothing for axis B. A download to an axis that
# is still moving is refused with a notice that says it is busy.
# Usage: download_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
send_and_run() {
    e2e_start "$indexcon" --trace="$work/ports.log"
    check e2e_wait_for_main_screen

    e2e_keys F2
    check e2e_wait_for "ADD MODE"
    e2e_type "n"
    check answer "NUMBER OF STEPS TO INDEX (1 - 65535)?" "400"
    check answer "COMMENTS?" ""
    e2e_type "g"
    check answer "COMMENTS?" "move"
    check e2e_wait_for "LINE:  3"
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"

    e2e_keys F6
    check e2e_wait_for "F5-PROG SEND"
    e2e_keys F5
    check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
    # "PROGRAM SENT" stands for a tenth of a second; then the option menu again.
    check e2e_wait_for "F7-PROG RUN"
    check expect_row 17 "OPTION MENU"
    e2e_keys F7
    check answer "EXECUTE PROGRAM TO AXIS A OR AXIS B:?" "a"
    check e2e_wait_for "F7-PROG RUN"
    check expect_row 17 "OPTION MENU"
    e2e_keys F9
    check e2e_wait_exit 10
    e2e_cleanup
}

# A host run starts a long move and ends while the axis still moves: the
# download finds its ready bit clear and says the axis is busy.
busy_axis() {
    e2e_start "$indexcon" --sim-socket=off
    check e2e_wait_for_main_screen
    e2e_keys F2
    check e2e_wait_for "ADD MODE"
    e2e_type "n"
    check answer "NUMBER OF STEPS TO INDEX (1 - 65535)?" "65535"
    check answer "COMMENTS?" ""
    e2e_type "g"
    check answer "COMMENTS?" ""
    e2e_type "w"
    check answer "WAIT?" "1"
    check answer "COMMENTS?" ""
    check e2e_wait_for "LINE:  4"
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    e2e_keys F7
    check e2e_wait_for "RUNNING"
    check e2e_wait_for "MAIN MODE"
    e2e_keys F6
    check e2e_wait_for "F5-PROG SEND"
    e2e_keys F5
    check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
    check e2e_wait_for "PROGRAM NOT SENT: AXIS A IS BUSY"
    check e2e_wait_for "PRESS ANY KEY TO CONTINUE"
    e2e_keys Enter
    check e2e_wait_gone "PROGRAM NOT SENT"
    check e2e_wait_for "F7-PROG RUN"
    e2e_keys F9
    check e2e_wait_exit 10
    e2e_cleanup
}

e2e_case send send_and_run
e2e_case busy busy_axis
e2e_collect

# The bytes the console wrote to axis A's command port (0x303), in order.
axis_a_bytes() {
    awk '$2 == "out" && $3 == "0x303" { printf "%s ", $4 }' "$work/ports.log"
}
# Header "E" 0 3 (four bytes of records: N 400 and G), N 144 1, G; then R 0.
check_traffic() {
    local bytes
    bytes="$(axis_a_bytes)"
    [[ "$bytes" == *"0x45 0x00 0x03 0x4E 0x90 0x01 0x47 0x52 0x00 " ]] ||
        { echo "e2e FAIL: axis A received: ${bytes: -120}" >&2; return 1; }
}
check check_traffic
check_nothing_to_b() {
    ! awk '$2 == "out" && $3 == "0x305"' "$work/ports.log" | grep -q ' 0x52$' ||
        { echo "e2e FAIL: axis B was started" >&2; return 1; }
}
check check_nothing_to_b

e2e_finish "download e2e" "$work"
