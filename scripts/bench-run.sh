#!/usr/bin/env bash
# What the console's waits cost, side by side in one run of the console on
# the simulated card, in tmux at 80x25 (tests/e2e/lib.sh):
#   (a) idle at the main menu: CPU used (utime + stime, and the exact run
#       time from /proc/PID/schedstat) and wake-ups a second (voluntary
#       context switches from /proc/PID/status);
#   (b) a host run (F7) of NUM 1, GO, LOOP 10000 times back to the GO
#       (10 001 moves of one step): its real time against the simulated
#       motion time, as a ratio, and the CPU it used;
#   (c) WAIT 2.5 run five times: how late each wait ended;
#   (d) ACCL 10, GOTO 1 run for a few seconds, a run that never idles: the
#       command bytes it sent a second, which painting the screen on the
#       busy path must not lower;
#   (e) UNTL 100000 1 run for a few seconds, a run waiting on an input that
#       never comes: the CPU it used (the pass pacing holds it).
# Times come from the port trace (--trace), whose lines carry the time of
# each access: each program writes the outputs just before and just after
# what is measured. The motion time comes from build/bench/motion_time.
#
# Usage: scripts/bench-run.sh [--idle SECONDS] [--moves N] [path/to/indexcon]
#   --idle S   length of the idle measurement (default 10)
#   --moves N  moves of the host run (default 10001)
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
idle_seconds=10
moves=10001
while [ $# -gt 0 ]; do
    case $1 in
    --idle) idle_seconds=$2; shift 2 ;;
    --moves) moves=$2; shift 2 ;;
    -*) sed -n '2,17p' "$0"; exit 2 ;;
    *) break ;;
    esac
done
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
motion_time="$here/build/bench/motion_time"
command -v tmux >/dev/null || { echo "bench-run: tmux is needed" >&2; exit 1; }
[ -x "$motion_time" ] || { echo "bench-run: build $motion_time first" >&2; exit 1; }

work="$(mktemp -d)"
source "$here/tests/e2e/lib.sh"
source "$here/scripts/proc-stats.sh"
trap 'e2e_cleanup; rm -rf "$work"' EXIT
record() { printf '"%s","%s","%s","",""\r\n' "$@"; }
{
    record OUT 100000
    record NUM 1
    record GO
    record LOOP 3 $((moves - 1))
    record FNSH
    record OUT 000000
} > "$work/LOOP.TX6"
{
    record OUT 010000
    record WAIT 2.5
    record OUT 000000
} > "$work/WAIT.TX6"
{
    record ACCL 10
    record GOTO 1
} > "$work/BUSY.TX6"
record UNTL 100000 1 > "$work/UNTIL.TX6"
cd "$work" || exit 1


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

e2e_start "$indexcon" --trace="$work/trace.txt" || exit 1
E2E_TIMEOUT=20 e2e_wait_for "MAIN MODE" || exit 1
pid=$(e2e_pid)
sleep 1  # let the first paint settle

hz=$(getconf CLK_TCK)
t0=$(cpu_ticks "$pid"); n0=$(run_ns "$pid"); w0=$(wakeups "$pid")
sleep "$idle_seconds"
t1=$(cpu_ticks "$pid"); n1=$(run_ns "$pid"); w1=$(wakeups "$pid")

load LOOP || exit 1
r0=$(cpu_ticks "$pid"); rn0=$(run_ns "$pid")
run_program 900 || exit 1
r1=$(cpu_ticks "$pid"); rn1=$(run_ns "$pid")

load WAIT || exit 1
for _ in 1 2 3 4 5; do run_program 30 || exit 1; done

load BUSY || exit 1
busy_seconds=5
e2e_keys F7
sleep "$busy_seconds"
e2e_keys F8
e2e_wait_for "MAIN MODE" 10 || exit 1

load UNTIL || exit 1
until_seconds=5
e2e_keys F7
e2e_wait_for "RUNNING" 10 || exit 1
sleep 1
u0=$(run_ns "$pid")
sleep "$until_seconds"
u1=$(run_ns "$pid")
e2e_keys F8
e2e_wait_for "MAIN MODE" 10 || exit 1

e2e_keys F9
e2e_wait_exit 10 || exit 1

motion=$("$motion_time" 1 "$moves") || exit 1
# The output writes, in order: the loop's start and end, then each WAIT's.
mapfile -t marks < <(awk '$2 == "out" && $3 == "0x307" { print $1 }' "$work/trace.txt" | tail -n 12)
# The busy run's command bytes: those to axis A after the last WAIT's end.
busy_rate=$(awk -v after="${marks[11]}" '$1 > after && $2 == "out" && $3 == "0x303" {
        if (n == 0) first = $1; last = $1; n++ }
    END { if (n > 1) printf "%.0f", (n - 1) / (last - first); else print 0 }' "$work/trace.txt")
[ "${#marks[@]}" -eq 12 ] || { echo "bench-run: expected 12 output writes in the trace" >&2; exit 1; }

echo "program:            $indexcon"
awk -v ticks=$((t1 - t0)) -v hz="$hz" -v ns=$((n1 - n0)) -v w=$((w1 - w0)) -v s="$idle_seconds" 'BEGIN {
    printf "idle at main menu:  %.3f %% of a core (%d ticks of 1/%d s in %d s), %.1f wake-ups a second\n",
        ns / (s * 1e7), ticks, hz, s, w / s }'
awk -v start="${marks[0]}" -v end="${marks[1]}" -v motion="$motion" -v moves="$moves" \
    -v ns=$((rn1 - rn0)) 'BEGIN {
    real = end - start
    printf "host run:           %d moves, real %.2f s, simulated motion %.2f s, ratio %.2f; CPU %.1f %% of a core\n",
        moves, real, motion, real / motion, ns / (real * 1e7) }'
for i in 0 1 2 3 4; do
    awk -v start="${marks[2 + 2 * i]}" -v end="${marks[3 + 2 * i]}" -v n=$((i + 1)) 'BEGIN {
        printf "WAIT 2.5 run %d:     ended %+.4f ms after 2.5 s\n", n, (end - start - 2.5) * 1000 }'
done
echo "busy run:           $busy_rate command bytes a second (ACCL 10, GOTO 1 for ${busy_seconds} s)"
awk -v ns=$((u1 - u0)) -v s="$until_seconds" 'BEGIN {
    printf "waiting on an input: %.3f %% of a core (UNTL 100000 1 for %d s)\n", ns / (s * 1e7), s }'
