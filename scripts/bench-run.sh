#!/usr/bin/env bash
# What the console's waits cost, side by side in one run of the console on
# the simulated card, in tmux at 80x25 (tests/e2e/lib.sh):
#   (a) idle at the main menu: CPU used (utime + stime, and the exact run
#       time from /proc/PID/schedstat) and wake-ups a second (voluntary
#       context switches from /proc/PID/status);
#   (b) a host run (F7) of NUM 1, GO, LOOP 10000 times back to the GO
#       (10 001 moves of one step): its real time against the simulated
#       motion time, as a ratio, and the CPU it used; run without a client
#       of the live link, with one (socat, reading every message), and
#       without again: the run with a client against the mean of the two
#       without, as a ratio, and the states the client got a second;
#   (c) WAIT 2.5 run five times: how late each wait ended;
#   (d) ACCL 10, GOTO 1 run for a few seconds, a run that never idles: the
#       command bytes it sent a second, which painting the screen on the
#       busy path must not lower;
#   (e) UNTL 100000 1 run for a few seconds, a run waiting on an input that
#       never comes: the CPU it used (the pass pacing holds it);
#   (f) a watched move: one GO of 20 000 steps in terminal mode while the
#       client reads: the CPU the console used and the states a second the
#       client got while the axis moved (at most 50 a second are sent).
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
    -*) sed -n '2,27p' "$0"; exit 2 ;;
    *) break ;;
    esac
done
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
motion_time="$here/build/bench/motion_time"
command -v tmux >/dev/null || { echo "bench-run: tmux is needed" >&2; exit 1; }
command -v socat >/dev/null || { echo "bench-run: socat is needed" >&2; exit 1; }
[ -x "$motion_time" ] || { echo "bench-run: build $motion_time first" >&2; exit 1; }

work="$(mktemp -d)"
source "$here/tests/e2e/lib.sh"
source "$here/scripts/proc-stats.sh"
source "$here/scripts/bench-host-run.sh"
client=""
stop_client() { [ -n "$client" ] && kill "$client" 2>/dev/null; client=""; }
trap 'stop_client; e2e_cleanup; rm -rf "$work"' EXIT
write_loop_program "$work/LOOP.TX6" "$moves"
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


# A client of the live link that reads every message into a file.
start_client() {
    socat -u "UNIX-CONNECT:$work/sim.sock" "OPEN:$work/states,creat,append" &
    client=$!
    local deadline=$((SECONDS + 10))
    until grep -q '"type":"state"' "$work/states" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "bench-run: the client got no state" >&2; return 1; }
        sleep 0.05
    done
}
states() { grep -c '"type":"state"' "$work/states" 2>/dev/null || echo 0; }
now_s() { date +%s.%N; }

e2e_start "$indexcon" --trace="$work/trace.txt" --sim-socket="$work/sim.sock" || exit 1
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
start_client || exit 1
cs0=$(states); cn0=$(run_ns "$pid")
run_program 900 || exit 1
cs1=$(states); cn1=$(run_ns "$pid")
stop_client
run_program 900 || exit 1

# The watched move: terminal mode, index number 20000, GO; measured for 4 s
# from 1 s after the GO, while the axis still moves.
start_client || exit 1
e2e_enter_terminal_mode || exit 1
e2e_type "N"
answer "ENTER THE INDEX #: ?" "20000" || exit 1
sleep 0.5
e2e_type "g"
sleep 1
watch_seconds=4
ws0=$(states); wn0=$(run_ns "$pid"); wt0=$(now_s)
sleep "$watch_seconds"
ws1=$(states); wn1=$(run_ns "$pid"); wt1=$(now_s)
grep '"type":"state"' "$work/states" | tail -n 1 | grep -q '"moving":true' ||
    { echo "bench-run: the watched move ended before its measurement did" >&2; exit 1; }
stop_client
e2e_keys Escape
e2e_wait_for "MAIN MODE" 30 || exit 1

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
# The output writes, in order: the start and end of each of the three
# loops, then each WAIT's.
mapfile -t marks < <(output_marks "$work/trace.txt" | tail -n 16)
# The busy run's command bytes: those to axis A after the last WAIT's end.
busy_rate=$(awk -v after="${marks[15]}" '$1 > after && $2 == "out" && $3 == "0x303" {
        if (n == 0) first = $1; last = $1; n++ }
    END { if (n > 1) printf "%.0f", (n - 1) / (last - first); else print 0 }' "$work/trace.txt")
[ "${#marks[@]}" -eq 16 ] || { echo "bench-run: expected 16 output writes in the trace" >&2; exit 1; }

echo "program:            $indexcon"
awk -v ticks=$((t1 - t0)) -v hz="$hz" -v ns=$((n1 - n0)) -v w=$((w1 - w0)) -v s="$idle_seconds" 'BEGIN {
    printf "idle at main menu:  %.3f %% of a core (%d ticks of 1/%d s in %d s), %.1f wake-ups a second\n",
        ns / (s * 1e7), ticks, hz, s, w / s }'
awk -v start="${marks[0]}" -v end="${marks[1]}" -v motion="$motion" -v moves="$moves" \
    -v ns=$((rn1 - rn0)) 'BEGIN {
    real = end - start
    printf "host run:           %d moves, real %.2f s, simulated motion %.2f s, ratio %.2f; CPU %.1f %% of a core\n",
        moves, real, motion, real / motion, ns / (real * 1e7) }'
awk -v a0="${marks[0]}" -v a1="${marks[1]}" -v b0="${marks[2]}" -v b1="${marks[3]}" \
    -v c0="${marks[4]}" -v c1="${marks[5]}" -v ns=$((cn1 - cn0)) -v got=$((cs1 - cs0)) 'BEGIN {
    without = ((a1 - a0) + (c1 - c0)) / 2; with = b1 - b0
    printf "host run, a client: real %.2f s against %.2f s and %.2f s without (%.2f s), ratio %.3f; CPU %.1f %% of a core; %.1f states a second\n",
        with, a1 - a0, c1 - c0, without, with / without, ns / (with * 1e7), got / with }'
awk -v ns=$((wn1 - wn0)) -v got=$((ws1 - ws0)) -v t0="$wt0" -v t1="$wt1" 'BEGIN {
    printf "watched move:       CPU %.2f %% of a core, %.1f states a second (GO of 20000 steps, %.1f s measured)\n",
        ns / ((t1 - t0) * 1e7), got / (t1 - t0), t1 - t0 }'
for i in 0 1 2 3 4; do
    awk -v start="${marks[6 + 2 * i]}" -v end="${marks[7 + 2 * i]}" -v n=$((i + 1)) 'BEGIN {
        printf "WAIT 2.5 run %d:     ended %+.4f ms after 2.5 s\n", n, (end - start - 2.5) * 1000 }'
done
echo "busy run:           $busy_rate command bytes a second (ACCL 10, GOTO 1 for ${busy_seconds} s)"
awk -v ns=$((u1 - u0)) -v s="$until_seconds" 'BEGIN {
    printf "waiting on an input: %.3f %% of a core (UNTL 100000 1 for %d s)\n", ns / (s * 1e7), s }'
