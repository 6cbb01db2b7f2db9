#!/usr/bin/env bash
# The program editor through a real terminal: add mode fills three lines
# from typed keys (one entry cancelled on the way), the listing shows them
# at their columns, and Esc hands back to main mode on the last line.
# Usage: editor_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

# A listing row as the window draws it: number at column 2, command at 6,
# param1 at 11, param2 at 23, comment at 26, right border at 50.
listing_row() {  # number command param1 param2 comment
    local cells
    cells="$(printf ' %-3s%-5s%-12s%-3s%-24s' "$1" "$2" "$3" "$4" "$5")"
    printf '│%s│' "$cells"
}

work="$(mktemp -d)"
cd "$work" || exit 1
e2e_start "$indexcon"
e2e_wait_for_main_screen || exit 1

e2e_keys F2
check e2e_wait_for "ADD MODE"
check expect_row 16 "LINE:  1"

# Keys that start nothing are ignored while the mode waits.
e2e_keys k F4
e2e_type "a"
check answer "1-SLOW  127-FAST   ?" "25"
check answer "COMMENTS?" "ramp"
check e2e_wait_for "F1 - INSERT"

# A cancelled WAIT removes its half-made line again.
e2e_type "W"
check answer "WAIT?" ""
check e2e_wait_for "F1 - INSERT"

e2e_type "l"
check answer "LOOP TO LINE NUMBER?" "1"
check answer "HOW MANY TIMES?" "3"
check answer "COMMENTS?" ""
check e2e_wait_for "F1 - INSERT"

e2e_type "+"
check answer "COMMENTS?" "turn"
check e2e_wait_for "F1 - INSERT"
check e2e_wait_for "LINE:  4"

e2e_keys Escape
check e2e_wait_for "MAIN MODE"
check expect_row 3 "$(listing_row 1 ACCL 25 "" ramp)"
check expect_row 4 "$(listing_row 2 LOOP 1 3 "")"
check expect_row 5 "$(listing_row 3 DIR+ "" "" turn)"
check expect_row 6 "$(listing_row 4 "" "" "" "")"
check expect_row 16 "LINE:  3"

e2e_keys F9
check e2e_wait_exit 10

e2e_finish "editor e2e" "$work"
