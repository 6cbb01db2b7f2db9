# shellcheck shell=bash
# The host run the benchmarks time, and the keys that load and run it, for
# scripts/bench-run.sh and scripts/bench-remote.sh. Source it after
# tests/e2e/lib.sh (its keys and waits): source scripts/bench-host-run.sh

# One line of a program file: the command and its two values, no comment.
record() { printf '"%s","%s","%s","",""\r\n' "$@"; }

# Writes the host run of MOVES moves of one step to FILE: NUM 1, GO, LOOP
# back to the GO; the outputs are set just before and cleared just after,
# so the port trace (--trace) marks its start and end.
write_loop_program() {  # file moves
    {
        record OUT 100000
        record NUM 1
        record GO
        record LOOP 3 $(($2 - 1))
        record FNSH
        record OUT 000000
    } > "$1"
}

# Loads the program NAME with F5 (its editor's screen then shows).
load() {  # program name
    e2e_keys F5
    answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "$1" || return 1
    e2e_wait_for "F1 - INSERT" || return 1
}

# Runs the loaded program with F7 and waits until main mode is back.
run_program() {  # timeout in seconds
    e2e_keys F7
    e2e_wait_for "RUNNING" 10 || return 1
    e2e_wait_for "MAIN MODE" "$1" || return 1
}

# The times of the writes to the output register in the trace FILE, one a
# line: the marks a program's OUT lines leave.
output_marks() { awk '$2 == "out" && $3 == "0x307" { print $1 }' "$1"; }
