#!/usr/bin/env bash
# Program files, printout and clear through a real terminal: a line is
# typed, saved (after a refused long name) as a .TX6 file whose bytes are
# checked, cleared, loaded back by its name in another case, and printed
# through an lp stand-in that keeps the job (or, with E2E_NO_PRINTER=1 on a
# system without a printer, refused with the reason).
# Usage: files_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

expect_bytes() {  # file, printf format of the expected bytes
    local want
    want="$(printf "$2" | od -An -tx1)"
    [ "$(od -An -tx1 < "$1" 2>/dev/null)" = "$want" ] || e2e_fail "$1 does not hold the expected bytes"
}

work="$(mktemp -d)"
cd "$work" || exit 1
mkdir bin
printf '#!/bin/sh\ncat > "%s/job"\nprintf "%%s\\n" "$@" > "%s/args"\n' "$work" "$work" > bin/lp
# No lpoptions answers: no spooler of the machine is asked, the job is as given.
printf '#!/bin/sh\nexit 1\n' > bin/lpoptions
chmod +x bin/lp bin/lpoptions
export PATH="$work/bin:$PATH"

e2e_start "$indexcon"
e2e_wait_for_main_screen || exit 1

e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "a"
check answer "1-SLOW  127-FAST   ?" "25"
check answer "COMMENTS?" '"ramp, slow"'
check e2e_wait_for "F1 - INSERT"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"

e2e_keys F4
check e2e_wait_for "no program files found"
check answer "PROGRAM TO SAVE?" "toolongname"
check e2e_wait_for "LIMIT THE NAME TO 8 OR LESS CHARACTERS"
check answer "PROGRAM TO SAVE?" "demo"
check e2e_wait_for "F1 - INSERT"
check expect_bytes demo.TX6 '"ACCL","25","","ramp, slow",""\r\n'

e2e_keys F6
check e2e_wait_for "F3-PROG CLEAR"
e2e_keys F3
check answer "ARE YOU SURE Y/(N) ?" "y"
check e2e_wait_for "F1 - INSERT"
check expect_row 3 "│ 1                                              │"
e2e_keys F6  # the option-menu loop is still running: back to main mode
check e2e_wait_for "MAIN MODE"

e2e_keys F5
check e2e_wait_for "THE FILES IN THE CURRENT DIRECTORY ARE:"
check e2e_wait_for "demo.TX6"
check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "DEMO"
check e2e_wait_for "F1 - INSERT"
check expect_row 3 "│ 1  ACCL 25             ramp, slow"

e2e_keys F6
check e2e_wait_for "F4-PRINT"
e2e_keys F4
if [ "${E2E_NO_PRINTER:-0}" = 1 ]; then
    # A system without a printer (Wine has none): the notice says why.
    check e2e_wait_for "PRINTER NOT READY: NO DEFAULT PRINTER"
    e2e_keys Enter
fi
check e2e_wait_for "F1 - INSERT"
check e2e_wait_for "MAIN MODE"
[ "${E2E_NO_PRINTER:-0}" = 1 ] ||
    check expect_bytes job ' 1    ACCL    25            %14sramp, slow\r\n\f\r\n' ""
# The job is named after the program file loaded.
[ "${E2E_NO_PRINTER:-0}" = 1 ] || [ "$(cat args 2>/dev/null)" = "$(printf -- '-t\nDEMO.TX6')" ] ||
    check e2e_fail "lp was given '$(cat args 2>/dev/null)', not -t DEMO.TX6"

e2e_keys F9
check e2e_wait_exit 10

e2e_finish "files e2e" "$work"
