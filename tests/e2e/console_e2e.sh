#!/usr/bin/env bash
# indexcon through a real terminal: the main screen after start-up on the
# simulated card, the option menu on F6, and the end on F9 with the terminal
# given back in its normal mode.
# Usage: console_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
# The user's runtime folder as this script was given it: a test console must
# leave the live link's default path in it alone.
export XDG_RUNTIME_DIR="$work/user-runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
e2e_start sh -c '"$1" --trace="$2"; echo "indexcon ended $?"; stty -a | tr " " "\n" | grep -xE -e "-?(icanon|echo)" | tr "\n" " "; echo; exec sleep 600' sh "$indexcon" "$work/ports.log"
e2e_wait_for_main_screen || exit 1

check expect_row 1 "            KORVELL - TRX640 SOFTWARE VERSION 2.0"
check expect_row 2 "┌────────────────────────────────────────────────┐"
check expect_row 3 "│ 1                                              │"
check expect_row 16 "LINE:  1"
check expect_row 17 "MAIN MODE"
check expect_row 19 "┌───────────────┬───────────────┬───────────────┐"
check expect_row 20 "│ F1 - INSERT   │ F4 - SAVE     │ F7 - RUN      │"
check expect_row 21 "│ F2 - ADD      │ F5 - LOAD     │ F8 - STOP     │"
check expect_row 22 "│ F3 - DELETE   │ F6 - MORE     │ F9 - QUIT     │"
# The banner is bright white on light blue; the listing's current line red on grey.
check expect_escapes 1 $'\e[104m'
check expect_escapes 1 $'\e[97mKORVELL'
check expect_escapes 3 $'\e[47m'
check expect_escapes 3 $'\e[31m 1 '

user_link_untouched() {
    [ ! -e "$XDG_RUNTIME_DIR/indexcon-sim.sock" ] ||
        { echo "e2e FAIL: the test console serves the user's default live link path" >&2; return 1; }
}
check user_link_untouched

e2e_keys F6
check e2e_wait_for "F1-TERMINAL"
check expect_row 17 "OPTION MENU"
check expect_row 21 "│ F2-SINGLE STEP│ F5-PROG SEND  │               │"

e2e_keys F9
check e2e_wait_for "indexcon ended 0"
check e2e_wait_for "icanon echo"

# The trace holds every port access of the session: the probe's first write
# of the data set-up value to the control register, in its fixed format.
trace_ok() {
    grep -qE '^[0-9]+\.[0-9]{6} out 0x301 0x06$' "$work/ports.log" &&
        grep -qE '^[0-9]+\.[0-9]{6} in 0x300 0x[0-9A-F]{2}( x[0-9]+)?$' "$work/ports.log" &&
        ! grep -vqE '^[0-9]+\.[0-9]{6} (in|out) 0x[0-9A-F]{3,4} 0x[0-9A-F]{2}( x[0-9]+)?$' "$work/ports.log" ||
        { echo "e2e FAIL: the port trace is not as expected" >&2; head -5 "$work/ports.log" >&2; return 1; }
}
check trace_ok

e2e_finish "console e2e" "$work"
