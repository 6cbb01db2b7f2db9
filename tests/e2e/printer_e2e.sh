#!/usr/bin/env bash
# A printout to a print spooler that never answers, through a real
# terminal: the blank screen shows while the console waits for lp (not the
# option menu it left), the keys typed meanwhile (F9 among them) are not
# acted on and do not answer the notice that the spooler did not answer,
# which stays until a key typed after it.
# Usage: printer_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
mkdir bin
# lp hangs past the console's time limit for it; lpoptions has no answer,
# so no spooler of the machine is asked.
printf '#!/bin/sh\nexec sleep 60\n' > bin/lp
printf '#!/bin/sh\nexit 1\n' > bin/lpoptions
chmod +x bin/lp bin/lpoptions
export PATH="$work/bin:$PATH"

e2e_start "$indexcon"
e2e_wait_for_main_screen || exit 1
e2e_keys F6
check e2e_wait_for "F4-PRINT"
e2e_keys F4
# The screen is cleared at once, long before the time limit.
check e2e_wait_gone "OPTION MENU" 5
check e2e_wait_gone "F4-PRINT" 1
e2e_keys F9
e2e_type "x"
e2e_keys Enter
check e2e_wait_for "PRINTER NOT READY: LP DID NOT ANSWER" 45
check e2e_wait_for "PRESS ANY KEY TO CONTINUE" 1
sleep 1
check expect_row 20 "PRINTER NOT READY: LP DID NOT ANSWER"
e2e_running || check e2e_fail "the F9 typed while the console waited ended the program"
e2e_keys Space
check e2e_wait_for "F1 - INSERT"
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10

e2e_finish "printer e2e" "$work"
