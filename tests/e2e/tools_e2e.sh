#!/usr/bin/env bash
# The subcommands as a user runs them: check, list, simulate and decode on
# program files and traces, their standard output and exit statuses, their
# help and their refusals of bad command lines; and a terminal-mode session
# recorded with --trace from the console in tmux, then decoded.
# Usage: tools_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"

work="$(mktemp -d)"
cd "$work" || exit 1

fail() {
    echo "e2e FAIL: $*" >&2
    return 1
}

# expect STATUS EXPECTED_STDOUT COMMAND...: runs the command; its exit
# status and standard output must be as given.
expect() {
    local status=$1 expected=$2 out got
    shift 2
    out="$("$@" 2>"$work/stderr")"
    got=$?
    [ "$got" -eq "$status" ] || { fail "$* exited $got, expected $status ($(cat "$work/stderr"))"; return 1; }
    [ "$out" == "$expected" ] || { fail "$* printed:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"; return 1; }
}
# stderr_has TEXT: the last command's standard error holds TEXT.
stderr_has() { grep -qF -- "$1" "$work/stderr" || fail "stderr lacks '$1': $(cat "$work/stderr")"; }

# A program file as the console writes it: one argument per record, the
# fields separated by "|".
program() {
    local file=$1 record
    shift
    : > "$file"
    for record in "$@"; do
        IFS='|' read -r c p1 p2 comment _ <<<"$record||||"
        printf '"%s","%s","%s","%s",""\r\n' "$c" "$p1" "$p2" "$comment" >> "$file"
    done
}

# --- help and usage errors ---------------------------------------------------
help="$("$indexcon" --help)" || fail "--help failed" || failures=$((failures + 1))
for sub in check list simulate decode; do
    [[ "$help" == *"  $sub "* ]] || { fail "--help does not list $sub"; failures=$((failures + 1)); }
done
expect_options() {  # subcommand, options its --help must list
    local sub=$1 text option
    shift
    text="$("$indexcon" "$sub" --help)" || { fail "$sub --help failed"; return 1; }
    for option in "$@"; do
        [[ "$text" == *"$option"* ]] || { fail "$sub --help does not list $option"; return 1; }
    done
}
check expect_options check --strict FILE.TX6
check expect_options list --printer FILE.TX6
check expect_options simulate --inputs --until --on-card --sim-axes --report --csv --plot --trace FILE.TX6
check expect_options decode --base TRACE

program P.TX6 "NUM|400" "GO" "FNSH" "QUIT"
usage_error() {  # the option the message must name, then the arguments
    local name=$1
    shift
    expect 2 "" "$indexcon" "$@" || return 1
    stderr_has "$name"
}
check usage_error "FILE.TX6" check
check usage_error "--until" simulate --until=-1 P.TX6
check usage_error "--until" simulate --until=soon P.TX6
check usage_error "--on-card" simulate --on-card=C P.TX6
check usage_error "--report" simulate --report=xml P.TX6
check usage_error "--plot" simulate --plot=motion.pdf P.TX6
check usage_error "--base" decode --base=XYZ trace
check usage_error "--card" --card=ports check P.TX6
check usage_error "--frob" list --frob P.TX6
check usage_error "--csv: '-' is no file name to write to" simulate --csv=- P.TX6
check usage_error "--trace: '-' is no file name to write to" simulate --trace=- P.TX6
[ ! -e ./- ] || { fail "a file named - was written"; failures=$((failures + 1)); }
printf '0 000001\n1 00001\n' > bad.sched
check usage_error "--inputs: bad.sched:2: the pattern is not six characters 0 or 1" \
    simulate --inputs=bad.sched P.TX6

# --- check -------------------------------------------------------------------
program CLEAN.TX6 "ACCL|10||SLOW START" "NUM|400" "GO" "FNSH" "LOOP|2|3" "QUIT"
check expect 0 "" "$indexcon" check CLEAN.TX6
program FAULTS.TX6 "ACCL|0" "SETZ" "HOME|2" "INPT|1X0XXX|1" "GOTO|9" "go"
printf '"GO","",""\r\n' >> FAULTS.TX6
check expect 1 "FAULTS.TX6:1: ACCL: param1 \"0\" is out of bounds (at least 1)
FAULTS.TX6:3: HOME: param1 \"2\" is out of bounds (0 to 1)
FAULTS.TX6:4: INPT: the download refuses it: INPUT PATTERN CANNOT BE SENT (the card's program language cannot hold this pattern)
FAULTS.TX6:5: GOTO: line 9 is outside the program (lines 1 to 6); the download refuses it: JUMP TO LINE 9 IS OUTSIDE
FAULTS.TX6:6: \"go\" is not a command
FAULTS.TX6:7: the record has fewer than five fields (record 7, file line 7): the load refuses the file" \
    "$indexcon" check CLEAN.TX6 FAULTS.TX6
program SPIN.TX6 "NUM|1" "GO" "GOTO|1"
spin='SPIN.TX6:3: warning: GOTO 1 loops for ever at full speed: the run goes 3 → 1 → 2 and nothing on the way waits (a WAIT above 0, FNSH, an input test)'
check expect 0 "$spin" "$indexcon" check SPIN.TX6
check expect 1 "$spin" "$indexcon" check --strict SPIN.TX6
# JSON for tools: one array over every file; --for leaves out the other run's.
program CARD.TX6 "AXIS|B" "NUM|300" "GO" "WAIT|0.5"
check expect 0 '[{"code":"card-skips","file":"CARD.TX6","line":1,"message":"AXIS: the card'"'"'s run skips it; only the host run switches axes on","severity":"warning"},{"code":"fraction-rounded","file":"CARD.TX6","line":4,"message":"WAIT: 0.5 reaches the card as 0 (the card takes whole numbers)","severity":"warning"},{"code":"endless-loop","file":"SPIN.TX6","line":3,"message":"GOTO 1 loops for ever at full speed: the run goes 3 → 1 → 2 and nothing on the way waits (a WAIT above 0, FNSH, an input test)","severity":"warning"}]' \
    "$indexcon" check --format=json CARD.TX6 SPIN.TX6
check expect 0 "" "$indexcon" check --for=host CARD.TX6
check expect 0 "" "$indexcon" check --for=card SPIN.TX6
check expect 1 '[{"code":"out-of-bounds","file":"-","line":1,' bash -o pipefail -c "'$indexcon' check --format=json - < FAULTS.TX6 | cut -c1-45"
check expect 2 "" "$indexcon" check CLEAN.TX6 MISSING.TX6
check stderr_has "MISSING.TX6: cannot read it"

# --- list --------------------------------------------------------------------
program LIST.TX6 "ACCL|10||SLOW START" "INPT|1XXXXX|1|wait for I6"
check expect 0 " 1    ACCL    10                          SLOW START
 2    INPT    1XXXXX        1             wait for I6" "$indexcon" list LIST.TX6
# --printer hands the console's printout, line ends and form feed, to lp.
mkdir -p bin
printf '#!/bin/sh\ncat > "%s/printed"\n' "$work" > bin/lp
chmod +x bin/lp
check expect 0 "" env PATH="$work/bin:$PATH" "$indexcon" list --printer LIST.TX6
expected_job="$(printf ' 1    ACCL    10                          SLOW START\r\n 2    INPT    1XXXXX        1             wait for I6\r\n\f\r\n' | od -c)"
[ "$(od -c < printed)" == "$expected_job" ] || { fail "the printer got: $(od -c < printed)"; failures=$((failures + 1)); }
for sub in list simulate; do
    check expect 1 "" "$indexcon" $sub FAULTS.TX6
    check stderr_has "indexcon $sub: FAULTS.TX6: the record has fewer than five fields (record 7, file line 7): the load refuses the file"
done

# --- simulate ----------------------------------------------------------------
# The runs that need not wait at the UNTL line take inputs.sched, so that
# they end at 1.95 s of simulated time rather than at the time limit.
# At BASE 20000 and MAX 12223 every move runs at 11 MHz / 540 = 20370.37 Hz:
# 2037 steps take 0.099998 s.
program RUN.TX6 "MAX|12223" "BASE|20000" "OUT|1XXXX1" "UNTL|XXXXX1|4" "NUM|2037" "GO" "FNSH" \
    "WAIT|0.5" "DIR-" "GO" "OUT|0XXXXX" "QUIT"
printf '# I1 comes on at 1.25 s\n1.25 000001\n' > inputs.sched
# The UNTL line is performed at every pass until I1 comes on: how many
# passes that is, is the simulation's business, not this test's.
check expect 0 "ended: quit on line 12
simulated time: 1.949996 s
lines performed: N
axis A: 2 moves, 4074 steps, position 0
axis B: 0 moves, 0 steps, position 0
output changes: 2" bash -c "'$indexcon' simulate --inputs=inputs.sched RUN.TX6 | sed 's/^lines performed: [0-9]*$/lines performed: N/'"
check expect 0 '{"axes":{"A":{"moves":2,"not_taken":0,"not_taken_line":null,"position":0,"steps":4074},"B":{"moves":0,"not_taken":0,"not_taken_line":null,"position":0,"steps":0}},"ended":"quit","line":12,"lines_performed":0,"output_changes":2,"simulated_seconds":1.949996364,"unanswered":[]}' \
    bash -c "'$indexcon' simulate --inputs=inputs.sched --report=json RUN.TX6 | sed 's/\"lines_performed\":[0-9]*/\"lines_performed\":0/'"
# Every key the JSON report can hold is documented, in the README and in
# the manual page (a stopped run has "why", several files "file").
program STOPS.TX6 "AXIS|B" "GO"
json_keys="$( ("$indexcon" simulate --report=json --sim-axes=A STOPS.TX6 P.TX6
               "$indexcon" simulate --report=json P.TX6) 2>/dev/null |
    jq -r 'paths | map(select(type == "string")) | last' | sort -u)"
for key in $json_keys; do
    [ "$key" = A ] || [ "$key" = B ] && continue
    grep -qF "\`$key\`" "$root/README.md" || { fail "the README lacks the JSON key $key"; failures=$((failures + 1)); }
    grep -qF "*$key*" "$root/docs/man/indexcon.1.scd" || { fail "indexcon(1) lacks the JSON key $key"; failures=$((failures + 1)); }
done
[[ "$json_keys" == *why* && "$json_keys" == *file* ]] || { fail "no report held why and file: $json_keys"; failures=$((failures + 1)); }
program MOVES.TX6 "NUM|400" "GO" "FNSH" "DIR-" "GO" "QUIT"
check expect 0 "lines performed: 6" bash -c "'$indexcon' simulate MOVES.TX6 | grep '^lines'"
check expect 3 '{"axes":{"A":{"moves":0,"not_taken":0,"not_taken_line":null,"position":0,"steps":0},"B":{"moves":0,"not_taken":0,"not_taken_line":null,"position":0,"steps":0}},"ended":"time limit","line":4,"lines_performed":0,"output_changes":1,"simulated_seconds":30.0,"unanswered":[]}' \
    bash -o pipefail -c "'$indexcon' simulate --until=30 --report=json RUN.TX6 | sed 's/\"lines_performed\":[0-9]*/\"lines_performed\":0/'"
check expect 0 "time,A_position,A_moving,B_position,B_moving,inputs,outputs,A_speed,B_speed
0.000000,0,0,0,0,000000,000000,0.000,0.000
0.000000,0,0,0,0,000000,100001,0.000,0.000
1.250000,0,0,0,0,000001,100001,0.000,0.000
1.250000,0,1,0,0,000001,100001,20370.370,0.000
1.349998,2037,0,0,0,000001,100001,0.000,0.000
1.849998,2037,1,0,0,000001,100001,20370.370,0.000
1.849998,2037,1,0,0,000001,000001,20370.370,0.000
1.949996,0,0,0,0,000001,000001,0.000,0.000" bash -c "'$indexcon' simulate --inputs=inputs.sched --csv=run.csv RUN.TX6 >/dev/null && cat run.csv"
# A target that is no regular file (a FIFO, a device) is refused at once,
# before the run, and left as it is: a FIFO with no reader is not waited on.
mkfifo run.fifo.svg
for option in --csv --plot --trace; do
    check expect 2 "" timeout 10 "$indexcon" simulate "$option=run.fifo.svg" RUN.TX6
    check stderr_has "indexcon simulate: $option: cannot write run.fifo.svg: it is a FIFO, not a regular file"
done
for option in --csv --trace; do
    check expect 2 "" "$indexcon" simulate "$option=/dev/null" RUN.TX6
    check stderr_has "indexcon simulate: $option: cannot write /dev/null: it is a device, not a regular file"
done
[ -p run.fifo.svg ] || { fail "the FIFO given to simulate was replaced"; failures=$((failures + 1)); }
# The same program run by the card alone ends at the same position.
check expect 0 "axis A: 2 moves, 4074 steps, position 0" \
    bash -c "'$indexcon' simulate --on-card=A --inputs=inputs.sched RUN.TX6 | grep '^axis A'"
if command -v gnuplot >/dev/null; then
    check expect 0 "" bash -c "'$indexcon' simulate --inputs=inputs.sched --plot=run.svg RUN.TX6 >/dev/null && grep -c '<svg' run.svg >/dev/null"
    grep -qF "RUN.TX6: host run, " run.svg || { fail "the plot has no title of its run"; failures=$((failures + 1)); }
    # The card's own run of the same program is titled as such.
    check expect 0 "" bash -c "'$indexcon' simulate --on-card=A --inputs=inputs.sched --plot=card.svg RUN.TX6 >/dev/null"
    grep -qF "RUN.TX6: card run on axis A, " card.svg ||
        { fail "the card run's plot is not titled as the card's"; failures=$((failures + 1)); }
    # No byte of a plot's name or of its program's name reaches gnuplot as
    # a command: each plot lands under its name, and nothing else appears.
    plot_lands_alone() {  # PROGRAM_NAME PLOT_NAME
        local dir
        dir="$(mktemp -d "$work/plotname.XXXXXX")"
        cp P.TX6 "$dir/$1"
        (cd "$dir" && "$indexcon" simulate --plot="$2" "$1" >/dev/null 2>"$work/stderr") ||
            { fail "simulate --plot=$(printf %q "$2") $(printf %q "$1"): $(cat "$work/stderr")"; return 1; }
        [ -f "$dir/$2" ] || { fail "no plot at $(printf %q "$2")"; return 1; }
        local entries
        entries="$(find "$dir" -mindepth 1 -printf x | wc -c)"
        [ "$entries" -eq 2 ] || { fail "plot $(printf %q "$2"): $entries entries, expected 2 (program, plot)"; return 1; }
    }
    touch_pwned='system "touch PWNED"'
    names=(a\'b.svg 'a"b.svg' 'a\b.svg' 'a\' "a\`touch PWNED\`b.svg" '|touch PWNED.svg' '<touch PWNED.svg'
           '~x.svg' '@x.svg' "a"$'\n'"$touch_pwned"$'\n'"b.svg" "a'"$'\n'"$touch_pwned"$'\n'"'b.svg")
    for byte in $(seq 1 31) 127; do
        printf -v name "a\\$(printf %03o "$byte")b.svg"
        names+=("$name")
    done
    for name in "${names[@]}"; do
        [[ "$name" == *.svg ]] || name="$name.svg"
        check plot_lands_alone P.TX6 "$name"
    done
    check plot_lands_alone "P"$'\n'"$touch_pwned"$'\n'"\`touch PWNED\`'\".TX6" motion.png
    [ -z "$(find "$work" -name 'PWNED*')" ] || { fail "a name ran a command in gnuplot"; failures=$((failures + 1)); }
fi
mkdir -p nogp && ln -sf "$(command -v env)" nogp/env
check expect 1 "" bash -c "PATH='$work/nogp' '$indexcon' simulate --inputs=inputs.sched --plot=none.svg RUN.TX6 >/dev/null"
check stderr_has "gnuplot is not installed (Debian package gnuplot-nox)"
[ ! -e none.svg ] || { fail "a plot file was left without gnuplot"; failures=$((failures + 1)); }

# --- bad input and conventions ------------------------------------------------
# Devices, FIFOs and a symlink to a device are refused at once, not read for
# ever; standard input is read with the same cap.
mkfifo input.fifo
ln -sf /dev/zero ZERO.TX6
for sub in check list simulate decode; do
    for source in /dev/zero ZERO.TX6 input.fifo; do
        check expect 2 "" timeout 10 "$indexcon" "$sub" "$source"
        check stderr_has "indexcon $sub: $source: cannot read it: not a regular file"
    done
    if [ "$sub" != decode ]; then  # a trace is read as a stream, of any size
        check expect 2 "" bash -c "head -c 17M /dev/zero | '$indexcon' $sub -"
        check stderr_has "indexcon $sub: -: cannot read it: larger than 16 MiB"
    fi
    check expect 2 "" "$indexcon" "$sub" --frob P.TX6
    check stderr_has "indexcon $sub: unknown option --frob"
    # Without its file as well: the option typed wrong is named first.
    check expect 2 "" "$indexcon" "$sub" --frob
    check stderr_has "indexcon $sub: unknown option --frob"
done
check expect 0 " 1    NUM     400
 2    GO
 3    FNSH
 4    QUIT" bash -c "'$indexcon' list - < P.TX6 | sed 's/ *\$//'"
check expect 0 "P.TX6:
 1    NUM     400
 2    GO
 3    FNSH
 4    QUIT

LIST.TX6:
 1    ACCL    10                          SLOW START
 2    INPT    1XXXXX        1             wait for I6" bash -c "'$indexcon' list P.TX6 LIST.TX6 | sed 's/ *\$//'"
check expect 0 "file: P.TX6
ended: quit on line 4
file: MOVES.TX6
ended: quit on line 6" bash -c "'$indexcon' simulate P.TX6 MOVES.TX6 | grep -E '^(file|ended)'"
check expect 0 "ended: quit on line 4" bash -c "'$indexcon' simulate - < P.TX6 | grep ^ended"
check expect 2 "" "$indexcon" simulate --csv=two.csv P.TX6 MOVES.TX6
check stderr_has "indexcon simulate: --csv, --plot and --trace are for one program file at a time"

# Control bytes and escape sequences from a file are shown, not sent to the
# terminal; a listing into a file or a pipe keeps the printout's bytes.
printf '"GO","","","\033[2Jwiped",""\r\n"GOTO","1","","",""\r\n"ACCL","\033]0;x","","",""\r\n' > ESC.TX6
check expect 1 'ESC.TX6:3: ACCL: param1 "\x1b]0;x", read as 0, is out of bounds (at least 1)
ESC.TX6:2: warning: GOTO 1 loops for ever at full speed: the run goes 2 → 1 and nothing on the way waits (a WAIT above 0, FNSH, an input test)' \
    bash -o pipefail -c "'$indexcon' check ESC.TX6 | sort -r"
listed="$(script -qec "'$indexcon' list ESC.TX6" /dev/null)"
[[ "$listed" == *'\x1b[2Jwiped'* && "$listed" != *$'\033'* ]] ||
    { fail "list to a terminal sent the escape: $(od -c <<<"$listed" | head)"; failures=$((failures + 1)); }
"$indexcon" list ESC.TX6 > listed.txt
grep -q $'\033\\[2Jwiped' listed.txt || { fail "list into a file lost the printout's bytes"; failures=$((failures + 1)); }
# So are those of a name or value on the command line, in every refusal;
# a plot that cannot be written is refused before the run, as a CSV is.
shown_refusal() {  # the text the message must hold, then the arguments
    local text=$1
    shift
    expect 2 "" "$indexcon" "$@" || return 1
    stderr_has "$text" || return 1
    ! grep -q $'\033' "$work/stderr" || fail "$* sent the escape: $(od -c "$work/stderr" | head -3)"
}
check shown_refusal '--csv: cannot write none/x\x1b.csv' simulate --csv=$'none/x\033.csv' P.TX6
check shown_refusal '--plot: cannot write none/x\x1b.png' simulate --plot=$'none/x\033.png' P.TX6
check shown_refusal "--machine: none/x\\x1b.toml: cannot read it" simulate --machine=$'none/x\033.toml' P.TX6
check shown_refusal "--until: 'x\\x1b[31m'" simulate --until=$'x\033[31m' P.TX6
check shown_refusal 'unknown option --\x1b' list $'--\033' P.TX6

# --- simulate: exit statuses, absent axes, active axes, full disks ------------
check expect 1 "axis A never answered: the card has no axis A" \
    bash -o pipefail -c "'$indexcon' simulate --sim-axes=B MOVES.TX6 | grep never"
check stderr_has "indexcon simulate: MOVES.TX6: axis A never answered"
check expect 3 "ended: time limit on line 4" bash -o pipefail -c "'$indexcon' simulate --until=2 RUN.TX6 | grep ^ended"
check expect 0 "ended: quit" bash -c "'$indexcon' simulate --on-card=B P.TX6 | grep ^ended"
# After terminal mode's axis select of AB the run moves both axes.
check expect 0 "axis A: 2 moves, 800 steps, position 0
axis B: 2 moves, 800 steps, position 0" bash -c "'$indexcon' simulate --active=AB MOVES.TX6 | grep ^axis"
# A disk that takes nothing more (a file-size limit of 0 stands for it): the
# file is reported incomplete, and neither it nor its temporary is left.
mkdir full
for option in --trace --csv; do
    # The limit is the program's alone: its messages go through a pipe.
    check expect 1 "" bash -o pipefail -c "(ulimit -f 0; cd full && exec '$indexcon' simulate $option=out ../MOVES.TX6) 2>&1 >/dev/null | cat >&2"
    check stderr_has "indexcon simulate: $option: out is incomplete: File too large"
    [ -z "$(ls -A full)" ] || { fail "$option on a full disk left $(ls -A full)"; failures=$((failures + 1)); }
done
# A trace is read whole however long the run was: 10^5 moves write more
# than a program file may hold.
program LONG.TX6 "NUM|1" "GO" "LOOP|2|999" "LOOP|2|100"
"$indexcon" simulate --trace=long.trace LONG.TX6 >/dev/null
check expect 0 "A G" bash -o pipefail -c "'$indexcon' decode long.trace | grep ' A G\$' | tail -n 1 | cut -d' ' -f2-"
rm -f long.trace
# Standard output on a full disk: each tool says so and fails.
"$indexcon" simulate --trace=moves.trace MOVES.TX6 >/dev/null
for run in "check --strict RUN.TX6" "list MOVES.TX6" "simulate MOVES.TX6" "decode moves.trace"; do
    check expect 1 "" bash -c "'$indexcon' $run >/dev/full"
    check stderr_has "indexcon ${run%% *}: standard output is incomplete: No space left on device"
done

# A ramped move is sampled along its ramps, with its speed in the last
# columns: up from the base rate, a cruise, and down again.
program RAMP.TX6 "ACCL|5" "DECL|20" "BASE|1000" "MAX|5000" "NUM|10000" "GO"
"$indexcon" simulate --csv=ramp.csv RAMP.TX6 >/dev/null
check expect 0 "ok" awk -F, 'NR > 1 && $3 == 1 { rows++; if ($8 > top) top = $8; if (first == "") first = $8 }
    END { print (rows >= 30 && first > 900 && first < 1100 && top > 4000 && top < 5200) ? "ok" : rows " rows, first " first ", top " top }' ramp.csv

# --- decode ------------------------------------------------------------------
"$indexcon" simulate --on-card=B --trace=card.trace P.TX6 >/dev/null
check expect 0 "B E 0 4 (program header)
B N 400 (record at 0)
B G (record at 3)
B Q (record at 4)
B R 0 (run the program)" bash -c "'$indexcon' decode card.trace | cut -d' ' -f2- | sed -n '/E 0 4/,\$p'"
# A byte strobed while axis A is busy (status 0x0E: its ready bit clear).
printf '0.000000 in 0x300 0x0E x40\n0.010000 out 0x301 0x06\n0.010000 out 0x303 0x47\n0.010000 out 0x301 0x04\n0.010000 in 0x300 0x0E\n0.010000 out 0x301 0x07\n' > busy.trace
check expect 0 "0.010000 A fault: byte 0x47 'G' strobed while the axis was not ready" \
    "$indexcon" decode busy.trace
printf '0.000000 in 0x310 0x0F\nnonsense\n' > bad.trace
check expect 1 "" "$indexcon" decode --base=310 bad.trace
check stderr_has "bad.trace:2: not a port trace line"

# A trace with nothing to tell says so.
: > empty.trace
check expect 1 "" "$indexcon" decode empty.trace
check stderr_has "indexcon decode: empty.trace: the trace holds no port accesses"
check expect 1 "" "$indexcon" decode --base=310 card.trace
check stderr_has "indexcon decode: card.trace: no port accesses at 0x310..0x317; the trace's traffic is at 0x300..0x307: --base=300"
cp empty.trace $'two\nlines.trace'
check expect 1 "" "$indexcon" decode $'two\nlines.trace'
check stderr_has 'indexcon decode: two\x0alines.trace: the trace holds no port accesses'

# A terminal-mode session of the console, traced and decoded.
# No live link: the socket is for the one console of a session, and other
# tests run consoles at the same time.
e2e_start "$indexcon" --sim-socket=off --trace="$work/session.trace"
e2e_wait_for_main_screen || exit 1
check e2e_enter_terminal_mode
e2e_type "N"
check answer "ENTER THE INDEX #: ?" "1000"
check e2e_wait_for "NUMBER: +   1000"
e2e_type "g"
check e2e_wait_for "POS:        1000"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10
session="$("$indexcon" decode session.trace | cut -d' ' -f2-)"
[[ "$session" == "A N 23205"$'\n'"A VN -> 23205"* ]] || { fail "the session does not open with the probe: ${session:0:200}"; failures=$((failures + 1)); }
[[ "$session" == *$'\n'"A N 1000"$'\n'"A G" ]] || { fail "the session does not end with N 1000, G: ${session: -200}"; failures=$((failures + 1)); }
[[ "$session" != *"fault:"* ]] || { fail "faults in a healthy session"; failures=$((failures + 1)); }

e2e_finish "tools_e2e" "$work"
