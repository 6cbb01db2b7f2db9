#!/usr/bin/env bash
# The README's first program, key by key as it tells a newcomer to type it,
# with indexcon-panel in a second terminal: NUM 800, GO, FNSH and UNTL 100000
# back to line 2 stand in the listing; F7 runs it, the panel sees axis A
# moving, and `6` on the panel (I6 active) ends the run in MAIN MODE.
# Usage: first_program_e2e.sh path/to/indexcon (indexcon-panel lies beside it)
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
panel="$(dirname "$indexcon")/indexcon-panel"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
sock="$work/sim.sock"

e2e_start "$indexcon" --sim-socket="$sock"
e2e_tmux new-session -d -s panel -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$sock")"
e2e_wait_for_main_screen || exit 1

# 1. F2, n: 800 and Enter, Enter at COMMENTS?
e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "n"
check answer "NUMBER OF STEPS TO INDEX (1 - 65535)?" "800"
check answer "COMMENTS?" ""
# 2. g, Enter.  3. f, Enter.
e2e_type "g"
check answer "COMMENTS?" ""
e2e_type "f"
check answer "COMMENTS?" ""
# 4. u: 100000, 2, Enter.
e2e_type "u"
check answer "1-ON  0-OFF  X-DON'T CARE:?" "100000"
check answer "BRANCH TO WHAT LINE ?" "2"
check answer "COMMENTS?" ""
check e2e_wait_for "│ 4  UNTL 100000      2"
check expect_row 3 "│ 1  NUM  800"
check expect_row 4 "│ 2  GO"
check expect_row 5 "│ 3  FNSH"
check expect_row 17 "ADD MODE"

e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F7
check e2e_wait_for "RUNNING"
check e2e_panel_wait_for "♦ MOVING"
check e2e_panel_wait_for "INDEX 800"
e2e_tmux send-keys -t panel 6
check e2e_panel_wait_for "[6]♦"
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10
e2e_finish "first program e2e" "$work"
