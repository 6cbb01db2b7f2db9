#!/usr/bin/env bash
# What reaching the card through a card server costs: the host run of
# scripts/bench-run.sh (F7 of NUM 1, GO, LOOP back to the GO: 10 001 moves
# of one step, the console in tmux at 80x25) on a simulated card
#   local  the console on its own simulated card;
#   unix   the console (--card=unix:SOCK) on indexcon-card --listen=SOCK;
#   ssh    the console (--card=ssh:127.0.0.1:PORT) through ssh to a real
#          sshd this script starts on 127.0.0.1 at a high port, with its own
#          host key and authorized key in a scratch folder (skipped, saying
#          so, where sshd cannot start);
#   delay  as unix, through scripts/delay-relay.py, which holds each chunk
#          DELAY ms each way (default 0.5: 1 ms added to each round trip)
#          and counts the bytes on the wire.
# The cases run interleaved, ROUNDS times; each case's real time is set
# against the local run's of the same round, as a ratio (goals: unix at most
# 1.05, ssh at most 1.10). Times come from the port traces (the console's
# --trace, or the server's), from the program's output writes just before
# and just after the loop.
# Before each remote run, the console idles at the main menu for IDLE
# seconds: the wake-ups a second and the CPU of the console and of the
# server (voluntary context switches and run time from /proc/PID).
#
# Usage: scripts/bench-remote.sh [--moves N] [--rounds R] [--idle S] [--delay MS]
#                                [path/to/indexcon]
#   indexcon-card is taken from beside indexcon.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
moves=10001
rounds=2
idle_seconds=5
delay_ms=0.5
while [ $# -gt 0 ]; do
    case $1 in
    --moves) moves=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --idle) idle_seconds=$2; shift 2 ;;
    --delay) delay_ms=$2; shift 2 ;;
    -*) sed -n '2,25p' "$0"; exit 2 ;;
    *) break ;;
    esac
done
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
server="$(dirname "$indexcon")/indexcon-card"
relay="$here/scripts/delay-relay.py"
motion_time="$here/build/bench/motion_time"
say() { echo "bench-remote: $*" >&2; }
command -v tmux >/dev/null || { say "tmux is needed"; exit 1; }
command -v python3 >/dev/null || { say "python3 is needed (the delaying relay)"; exit 1; }
for program in "$server" "$motion_time"; do
    [ -x "$program" ] || { say "build $program first"; exit 1; }
done

work="$(mktemp -d)"
source "$here/tests/e2e/lib.sh"
source "$here/scripts/proc-stats.sh"
source "$here/scripts/bench-host-run.sh"
write_loop_program "$work/LOOP.TX6" "$moves"
cd "$work" || exit 1

server_pid=""
relay_pid=""
sshd_pid=""
stop() {  # pid variable names: each process is ended and waited for
    local name
    for name in "$@"; do
        if [ -n "${!name}" ]; then
            kill "${!name}" 2>/dev/null
            wait "${!name}" 2>/dev/null
            printf -v "$name" ''
        fi
    done
}
finish() { e2e_cleanup; stop relay_pid server_pid sshd_pid; rm -rf "$work"; }
trap finish EXIT
# e2e_start sets its own trap; the script's processes must end too.
start_console() { e2e_start "$@" || return 1; trap finish EXIT; }

wait_for_socket() {  # path
    local _
    for _ in $(seq 200); do [ -S "$1" ] && return 0; sleep 0.05; done
    say "no socket at $1"
    return 1
}

# --- sshd on 127.0.0.1, everything it needs in $work/ssh --------------------
ssh_dir="$work/ssh"
ssh_port=""
start_sshd() {
    local sshd=/usr/sbin/sshd _ port why=""
    [ -x "$sshd" ] || { say "no $sshd (openssh-server): the ssh case is skipped"; return 1; }
    command -v ssh >/dev/null || { say "no ssh client: the ssh case is skipped"; return 1; }
    mkdir -p "$ssh_dir/bin"
    ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key" || return 1
    ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/client_key" || return 1
    cp "$ssh_dir/client_key.pub" "$ssh_dir/authorized_keys"
    # The far side's indexcon-card: the server with the trace this script
    # names for the run, noting its pid.
    cat > "$ssh_dir/bin/indexcon-card" <<FAR
#!/bin/sh
echo \$\$ > "$ssh_dir/server.pid"
exec "$server" "\$@" --sim-socket="$ssh_dir/sim.sock" --trace="\$(cat "$ssh_dir/trace-name")"
FAR
    chmod +x "$ssh_dir/bin/indexcon-card"
    # sshd started by root needs its privilege separation folder, as the
    # system's service makes it.
    [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ] && mkdir -m 0755 /run/sshd
    for _ in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 40000))
        cat > "$ssh_dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
PidFile none
AuthorizedKeysFile $ssh_dir/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
SetEnv PATH=$ssh_dir/bin:/usr/bin:/bin
CONF
        "$sshd" -D -e -f "$ssh_dir/sshd_config" 2> "$ssh_dir/sshd.log" &
        sshd_pid=$!
        local tries
        for tries in $(seq 100); do
            grep -q "Server listening on 127.0.0.1 port $port" "$ssh_dir/sshd.log" && break
            kill -0 "$sshd_pid" 2>/dev/null || break
            sleep 0.05
        done
        if grep -q "Server listening on 127.0.0.1 port $port" "$ssh_dir/sshd.log"; then
            ssh_port=$port
            break
        fi
        why=$(tail -n 1 "$ssh_dir/sshd.log")
        stop sshd_pid
    done
    if [ -z "$ssh_port" ]; then
        say "sshd did not start (${why:-it said nothing}): the ssh case is skipped"
        return 1
    fi
    echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1,2 "$ssh_dir/host_key.pub")" > "$ssh_dir/known_hosts"
    cat > "$ssh_dir/ssh" <<WRAP
#!/bin/sh
exec ssh -F /dev/null -i "$ssh_dir/client_key" -o UserKnownHostsFile="$ssh_dir/known_hosts" -o StrictHostKeyChecking=yes -o LogLevel=ERROR "\$@"
WRAP
    chmod +x "$ssh_dir/ssh"
    echo /dev/null > "$ssh_dir/trace-name"
    if ! "$ssh_dir/ssh" -o BatchMode=yes -p "$ssh_port" 127.0.0.1 indexcon-card --version \
        > "$ssh_dir/try.out" 2>&1; then
        say "ssh to 127.0.0.1:$ssh_port failed ($(tail -n 1 "$ssh_dir/try.out")): the ssh case is skipped"
        stop sshd_pid
        ssh_port=""
        return 1
    fi
}

# --- one case ---------------------------------------------------------------
# The relay's counts, read on a signal: "to_server N to_console N chunks N
# held_ms X lines_to_server N".
relay_counts() {
    local _
    rm -f "$work/relay.counts"
    kill -USR1 "$relay_pid" || return 1
    for _ in $(seq 100); do [ -s "$work/relay.counts" ] && break; sleep 0.02; done
    cat "$work/relay.counts"
}

# Idles the console at the main menu, then prints the wake-ups (voluntary
# context switches) and the per cent of a core of console and server.
idle_costs() {  # console pid, server pid
    local c0 s0 cn0 sn0 c1 s1 cn1 sn1 pid
    for pid in "$1" "$2"; do
        [ -r "/proc/$pid/status" ] || { say "no process $pid to measure"; return 1; }
    done
    sleep 1  # let the first paint settle
    c0=$(wakeups "$1"); s0=$(wakeups "$2"); cn0=$(run_ns "$1"); sn0=$(run_ns "$2")
    sleep "$idle_seconds"
    c1=$(wakeups "$1"); s1=$(wakeups "$2"); cn1=$(run_ns "$1"); sn1=$(run_ns "$2")
    awk -v s="$idle_seconds" -v cw=$((c1 - c0)) -v sw=$((s1 - s0)) -v cn=$((cn1 - cn0)) -v sn=$((sn1 - sn0)) 'BEGIN {
        printf "console %d wake-ups (%.2f a second), %.3f %% of a core; server %d wake-ups (%.2f a second), %.3f %% of a core",
            cw, cw / s, cn / (s * 1e7), sw, sw / s, sn / (s * 1e7) }'
}

# Runs the host run once through CASE; sets run_seconds and run_cpu (the
# nanoseconds of CPU the console, and the server, used in it), and for the
# remote cases run_idle (the idle costs) and for the delayed one
# relay_before and relay_after (the relay's counts just before and just
# after the run).
run_case() {  # case, round
    local kind=$1 trace="$work/$1-$2.trace" console spid=""
    local cn0 sn0=0 cn1 sn1=0
    run_seconds="" run_cpu="" run_idle="" relay_before="" relay_after=""
    case $kind in
    local)
        start_console "$indexcon" --sim-socket="$work/sim.sock" --trace="$trace" || return 1 ;;
    unix | delay)
        "$server" --listen="$work/card.sock" --sim-socket="$work/sim.sock" --trace="$trace" 2> "$work/server.err" &
        server_pid=$!
        wait_for_socket "$work/card.sock" || return 1
        local target="$work/card.sock"
        if [ "$kind" = delay ]; then
            python3 "$relay" "$work/relay.sock" "$work/card.sock" "$delay_ms" "$work/relay.counts" 1 3600 &
            relay_pid=$!
            wait_for_socket "$work/relay.sock" || return 1
            target="$work/relay.sock"
        fi
        start_console "$indexcon" --card="unix:$target" || return 1
        spid=$server_pid ;;
    ssh)
        echo "$trace" > "$ssh_dir/trace-name"
        rm -f "$ssh_dir/server.pid"
        start_console env INDEXCON_SSH="$ssh_dir/ssh" "$indexcon" --card="ssh:127.0.0.1:$ssh_port" || return 1 ;;
    esac
    e2e_wait_for_main_screen || return 1
    console=$(e2e_pid)
    [ "$kind" = ssh ] && spid=$(cat "$ssh_dir/server.pid")
    if [ -n "$spid" ]; then run_idle=$(idle_costs "$console" "$spid") || return 1; fi
    load LOOP || return 1
    [ "$kind" = delay ] && relay_before=$(relay_counts)
    cn0=$(run_ns "$console"); [ -n "$spid" ] && sn0=$(run_ns "$spid")
    run_program 1800 || return 1
    cn1=$(run_ns "$console"); [ -n "$spid" ] && sn1=$(run_ns "$spid")
    [ "$kind" = delay ] && relay_after=$(relay_counts)
    run_cpu="$((cn1 - cn0)) $((sn1 - sn0))"
    e2e_keys F9
    e2e_wait_exit 10 || return 1
    e2e_cleanup
    trap finish EXIT
    # The server writes out its trace when it ends (the one behind ssh when
    # its console has gone).
    stop relay_pid server_pid
    if [ "$kind" = ssh ]; then
        local _
        for _ in $(seq 100); do kill -0 "$spid" 2>/dev/null || break; sleep 0.05; done
        kill "$spid" 2>/dev/null && say "the server behind ssh outlived its console by 5 s"
    fi
    local marks
    marks=$(output_marks "$trace" | tail -n 2 | tr '\n' ' ')
    run_seconds=$(awk -v m="$marks" 'BEGIN { split(m, t, " "); printf "%.4f", t[2] - t[1] }')
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

cases=(local unix ssh delay)
start_sshd || cases=(local unix delay)
motion=$("$motion_time" 1 "$moves") || exit 1
echo "program:  $indexcon and $server"
echo "host run: $moves moves of one step, simulated motion $motion s; $rounds rounds of: ${cases[*]}"
declare -A seconds
for round in $(seq "$rounds"); do
    for kind in "${cases[@]}"; do
        run_case "$kind" "$round" || { say "the $kind run of round $round failed"; exit 1; }
        seconds[$kind,$round]=$run_seconds
        printf 'round %d %-6s real %8.3f s, %.3f of the motion time' "$round" "$kind" "$run_seconds" \
            "$(ratio "$run_seconds" "$motion")"
        [ "$kind" != local ] && printf ', ratio %s to local' "$(ratio "$run_seconds" "${seconds[local,$round]}")"
        [ "$kind" = delay ] && printf ', %s to unix' "$(ratio "$run_seconds" "${seconds[unix,$round]}")"
        echo
        awk -v cpu="$run_cpu" -v real="$run_seconds" -v remote="$([ "$kind" = local ] || echo 1)" 'BEGIN {
            split(cpu, ns, " ")
            printf "         CPU in the run: console %.1f %% of a core", ns[1] / (real * 1e7)
            if (remote) printf ", server %.1f %%", ns[2] / (real * 1e7)
            printf "\n" }'
        [ -n "$run_idle" ] && echo "         idle at the main menu ${idle_seconds} s: $run_idle"
        if [ -n "$relay_after" ]; then
            awk -v b="$relay_before" -v a="$relay_after" -v moves="$moves" -v d="$delay_ms" 'BEGIN {
                split(b, x, " "); split(a, y, " ")
                up = y[2] - x[2]; down = y[4] - x[4]
                printf "         on the wire (%s ms each way, a chunk held %s ms on average): %.2f requests a move; %.1f bytes a move to the server, %.1f back, %.1f in all; %.2f chunks a move\n",
                    d, y[8], (y[10] - x[10]) / moves, up / moves, down / moves, (up + down) / moves, (y[6] - x[6]) / moves }'
        fi
    done
done

echo "summary (ratio of real times to the local run's, per round):"
for kind in "${cases[@]}"; do
    [ "$kind" = local ] && continue
    line=""
    for round in $(seq "$rounds"); do
        line+=" $(ratio "${seconds[$kind,$round]}" "${seconds[local,$round]}")"
    done
    case $kind in
    unix) goal=" (goal: at most 1.05)" ;;
    ssh) goal=" (goal: at most 1.10)" ;;
    *) goal=" (${delay_ms} ms each way)" ;;
    esac
    printf '  %-6s%s%s\n' "$kind" "$line" "$goal"
done
