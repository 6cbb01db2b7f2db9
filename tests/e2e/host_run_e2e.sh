#!/usr/bin/env bash
# The host-driven run and the single step through a real terminal: a WAIT
# inside a LOOP is written in add mode, F7 runs it until it ends by itself,
# a second run is stopped with F8, and the option menu's F2 walks through it
# line by line; a key typed during a step acts in the option menu after it.
# A run whose every pass talks to the card still shows that it runs.
# Usage: host_run_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../scripts/proc-stats.sh"

now() { date +%s.%N; }
# Whether at least `seconds` passed between two readings of now().
took_at_least() {  # start, end, seconds
    awk -v s="$1" -v e="$2" -v min="$3" 'BEGIN { exit !(e - s >= min) }' ||
        e2e_fail "took $(awk -v s="$1" -v e="$2" 'BEGIN { print e - s }') s, expected at least $3 s"
}

work="$(mktemp -d)"
cd "$work" || exit 1
printf '"ACCL","10","","",""\r\n"GOTO","1","","",""\r\n' > BUSY.TX6
printf '"NUM","400","","",""\r\n"GO","","","",""\r\n"FNSH","","","",""\r\n"WAIT","0.5","","",""\r\n"GOTO","1","","",""\r\n' > CYCLE.TX6
printf '"UNTL","100000","1","",""\r\n' > UNTIL.TX6
e2e_start "$indexcon" --trace="$work/trace.txt"
e2e_wait_for_main_screen || exit 1

# The program: 1 WAIT 0.5, 2 LOOP 1 2 (line 1 is performed three times).
e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "w"
check answer "WAIT?" "0.5"
check answer "COMMENTS?" ""
check e2e_wait_for "F1 - INSERT"
e2e_type "l"
check answer "LOOP TO LINE NUMBER?" "1"
check answer "HOW MANY TIMES?" "2"
check answer "COMMENTS?" ""
check e2e_wait_for "F1 - INSERT"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"

# F7 runs the program until its end: 1.5 seconds of WAIT, then the
# listing shows the empty line after the program and main mode takes over.
started="$(now)"
e2e_keys F7
check e2e_wait_for "RUNNING"
check expect_row 16 "LINE:  2"
check e2e_wait_for "MAIN MODE"
ended="$(now)"
check took_at_least "$started" "$ended" 1.45
check expect_row 16 "LINE:  3"

# A run stopped with F8: the stop key typed during the WAIT acts after it,
# and the run leaves the program at line 1.
e2e_keys F7
check e2e_wait_for "RUNNING"
e2e_keys F8
check e2e_wait_for "MAIN MODE"
check e2e_wait_for "LINE:  1"

# The single step from the option menu: WAIT, then the LOOP sends it back.
e2e_keys F6
check e2e_wait_for "OPTION MENU"
e2e_keys F2
check e2e_wait_for "LINE:  2"
check expect_row 17 "OPTION MENU"
e2e_keys F2
check e2e_wait_for "LINE:  1"
check expect_row 17 "OPTION MENU"

# F6 typed while the step's WAIT runs: the option menu takes it right after
# the step and hands over to main mode.
e2e_keys F2 F6
check e2e_wait_for "F1 - INSERT"
check e2e_wait_for "MAIN MODE"
check expect_row 16 "LINE:  2"

# ACCL 10, GOTO 1: the run never idles, yet the screen it drew reaches the
# terminal, and the stop key read every pass ends it.
e2e_keys F5
check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "BUSY"
check e2e_wait_for "F1 - INSERT"
e2e_keys F7
check e2e_wait_for "RUNNING" 3
check expect_row 17 "RUNNING"
e2e_keys F8
check e2e_wait_for "MAIN MODE"

# Index, dwell, again: NUM 400, GO, FNSH, WAIT 0.5, GOTO 1 goes round by
# itself; a move and half a second's dwell make a cycle of under 1.5 s.
# Its moves are counted in the trace it adds: the busy run above fills
# megabytes of trace (more on a busy machine), and decode takes at most 16 MiB.
cycle_from=$(stat -c %s "$work/trace.txt")
e2e_keys F5
check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "CYCLE"
check e2e_wait_for "F1 - INSERT"
e2e_keys F7
check e2e_wait_for "RUNNING" 3
sleep 5
e2e_keys F8
check e2e_wait_for "MAIN MODE"

# UNTL 100000 1 waits on input 6, which never comes: the wait costs next to
# nothing (scripts/bench-run.sh gives the figure) and a stop key ends it.
e2e_keys F5
check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "UNTIL"
check e2e_wait_for "F1 - INSERT"
e2e_keys F7
check e2e_wait_for "RUNNING" 3
sleep 0.5
pid=$(e2e_pid)
ticks_before=$(cpu_ticks "$pid")
sleep 2
ticks=$(( $(cpu_ticks "$pid") - ticks_before ))
# 2 s are 200 ticks of a core at 100 Hz; a spinning wait takes them all.
[ "$ticks" -le $(( $(getconf CLK_TCK) * 2 / 20 )) ] ||
    check e2e_fail "waiting on an input took $ticks ticks of CPU in 2 s"
e2e_keys F8
check e2e_wait_for "MAIN MODE"

e2e_keys F9
check e2e_wait_exit 10
tail -c +$((cycle_from + 1)) "$work/trace.txt" > "$work/cycle.txt"
moves=$("$indexcon" decode "$work/cycle.txt" | grep -c ' A G$')
[ "$moves" -ge 3 ] || check e2e_fail "the cycle made $moves moves in 5 s, expected at least 3"

e2e_finish "host run e2e" "$work"
