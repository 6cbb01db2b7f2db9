#!/usr/bin/env bash
# Terminal mode through a real terminal: F6 and F1 open it from the option
# menu, a maximum speed and an index number are set, GO moves axis A, the
# status box shows what the console told the axis, and Esc leads back to
# main mode (not to the option menu).
# Usage: terminal_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

# Characters, not bytes: a box glyph is one column.
export LC_ALL=C.UTF-8
# Row N from column FROM for LENGTH columns; the blanks that tmux drops at
# the end of a row count as blanks.
row_cols() {  # row, from, length
    local line
    line="$(e2e_row "$1")"
    line="$line$(printf '%80s' '')"
    printf '%s' "${line:$(($2 - 1)):$3}"
}
expect_cols() {  # row, from, expected text
    local got
    got="$(row_cols "$1" "$2" "${#3}")"
    [[ "$got" == "$3" ]] || e2e_fail "row $1 from column $2 is '$got', expected '$3'"
}

work="$(mktemp -d)"
cd "$work" || exit 1
e2e_start "$indexcon"
e2e_wait_for_main_screen || exit 1

e2e_keys F6
check e2e_wait_for "OPTION MENU"
e2e_keys F1
check e2e_wait_for "TERMINAL MODE"
check e2e_wait_for "ENTER COMMAND CHOICE:"
check expect_cols 3 1 "│ AXIS A           │ AXIS B           │"
check expect_cols 5 2 " MAX:        5000 "

e2e_type "m"
check answer "ENTER THE MAX SPEED: ?" "2000"
check e2e_wait_for "MAX:        2000"
e2e_type "N"
check answer "ENTER THE INDEX #: ?" "1000"
check e2e_wait_for "NUMBER: +   1000"
e2e_type "g"
check e2e_wait_for "POS:        1000"

# The status box: axis A took the commands, axis B (inactive) did not.
check expect_cols 4 2 " BASE:       1000 "
check expect_cols 5 2 " MAX:        2000 "
check expect_cols 8 2 " NUMBER: +   1000 "
check expect_cols 9 2 " POS:        1000 "
check expect_cols 5 21 " MAX:        5000 "
check expect_cols 8 21 " NUMBER: +    400 "
check expect_cols 9 21 " POS:           0 "
check expect_cols 13 1 "ENTER COMMAND CHOICE: "
[[ "$(e2e_row 17)" != *"│"* ]] || e2e_fail "the prompt box is still on row 17" || failures=$((failures + 1))

e2e_keys Escape
check e2e_wait_for "MAIN MODE"
check e2e_wait_gone "TERMINAL MODE"
[[ "$(e2e_row 17)" == "MAIN MODE"* ]] || e2e_fail "row 17 is not the main-mode title" || failures=$((failures + 1))

e2e_keys F9
check e2e_wait_exit 10
e2e_finish "terminal_e2e" "$work"
