#!/usr/bin/env bash
# Measures what a full-screen program costs on its terminal, run in tmux at
# 80x25 through tests/e2e/lib.sh:
#   (a) the CPU time (utime + stime from /proc/PID/stat, and the exact run
#       time from /proc/PID/schedstat) it uses while idle for a few seconds;
#   (b) the bytes it writes to the terminal for the first paint, for a small
#       change and for a full repaint (recorded with tmux pipe-pane).
#
# Usage: scripts/bench-terminal.sh [--ready TEXT] [--small KEYS] [--full KEYS] [--idle SECONDS] -- COMMAND [ARGS...]
#   --ready TEXT  the text on the program's first full screen; measuring
#                 starts once it shows and the output has settled (default:
#                 "MAIN MODE", the console's main screen after its start-up;
#                 '' waits for the output to settle only)
#   --small KEYS  tmux keys that make a small change (default: Down)
#   --full KEYS   tmux keys that repaint every cell (default: none; the
#                 window is made too small and then 80x25 again, after which
#                 the whole screen is painted)
#   --idle S      length of the idle measurement (default: 5)
#   --prepare KEYS tmux keys typed (and settled) before anything is measured;
#                 given again, each group is typed once the one before has
#                 settled and the ready text shows
# Examples:
#   scripts/bench-terminal.sh --ready '' --small x --full r -- build/tests/tty_demo
#   scripts/bench-terminal.sh -- build/src/app/indexcon
set -uo pipefail
ready_text="MAIN MODE"
small_keys="Down"
full_keys=""
prepare_groups=()
idle_seconds=5
while [ $# -gt 0 ]; do
    case $1 in
    --ready) ready_text=$2; shift 2 ;;
    --small) small_keys=$2; shift 2 ;;
    --full) full_keys=$2; shift 2 ;;
    --idle) idle_seconds=$2; shift 2 ;;
    --prepare) prepare_groups+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { sed -n '2,24p' "$0"; exit 2; }
command -v tmux >/dev/null || { echo "bench-terminal: tmux is needed" >&2; exit 1; }

here="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "$1")"; shift
E2E_PIPE="$(mktemp "${TMPDIR:-/tmp}/bench-terminal.XXXXXX")"
source "$here/tests/e2e/lib.sh"
source "$here/scripts/proc-stats.sh"
trap 'e2e_cleanup; rm -f "$E2E_PIPE"' EXIT

bytes() { stat -c %s "$E2E_PIPE"; }

# Waits until the program has written nothing more for 0.4 s (at most 10 s).
settle() {
    local last now quiet=0 deadline=$((SECONDS + 10))
    last=$(bytes)
    while [ "$quiet" -lt 8 ] && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
        now=$(bytes)
        if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$now; fi
    done
}

# Bytes written while the given action runs and the screen settles.
bytes_for() {
    local before
    before=$(bytes)
    "$@"
    settle
    echo $(($(bytes) - before))
}


resize_cycle() {
    e2e_resize 80 24
    settle
    e2e_resize 80 25
}

e2e_start "$program" "$@" || exit 1
# A quiet moment is not the first screen: the console's start-up is 2.4 s of
# card traffic behind a blank screen.
if [ -n "$ready_text" ]; then
    E2E_TIMEOUT=20 e2e_wait_for "$ready_text" || exit 1
fi
settle
pid=$(e2e_pid)
e2e_running || { echo "bench-terminal: the program ended at once" >&2; e2e_dump; exit 1; }
first_paint=$(bytes)
for keys in "${prepare_groups[@]}"; do
    # shellcheck disable=SC2086
    e2e_keys $keys
    settle
    if [ -n "$ready_text" ]; then e2e_wait_for "$ready_text" || exit 1; settle; fi
done

hz=$(getconf CLK_TCK)
ticks0=$(cpu_ticks "$pid"); ns0=$(run_ns "$pid")
sleep "$idle_seconds"
ticks1=$(cpu_ticks "$pid"); ns1=$(run_ns "$pid")
idle_ms=$(( (ticks1 - ticks0) * 1000 / hz ))
idle_run_us=$(( (ns1 - ns0) / 1000 ))

# shellcheck disable=SC2086  # the key lists are word lists on purpose
small=$(bytes_for e2e_keys $small_keys)
if [ -n "$full_keys" ]; then
    # shellcheck disable=SC2086
    full=$(bytes_for e2e_keys $full_keys)
    full_how="keys: $full_keys"
else
    e2e_resize 80 24; settle
    full=$(bytes_for e2e_resize 80 25)
    full_how="resize to 80x24 and back"
fi

echo "program:            $program $*"
echo "idle CPU over ${idle_seconds}s:  $idle_ms ms (utime+stime, $((ticks1 - ticks0)) ticks of 1/$hz s); run time $idle_run_us us ($(awk "BEGIN{printf \"%.3f\", $idle_run_us / ($idle_seconds * 1e4)}")% of one CPU)"
echo "first paint:        $first_paint bytes"
echo "small change:       $small bytes (keys: $small_keys)"
echo "full repaint:       $full bytes ($full_how)"
