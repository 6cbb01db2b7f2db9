#!/usr/bin/env bash
# The card served through a real ssh: an sshd of the test's own on
# 127.0.0.1 (its own host key and authorized key in a scratch folder, a
# high port) and `indexcon --card=ssh:USER@127.0.0.1:PORT`, the system's ssh
# client named by INDEXCON_SSH with the test's key and known hosts. The far
# side finds `indexcon-card` on the PATH sshd gives its sessions, a wrapper
# that adds the site's options (the trace, no live link) to what the console
# asks for. The main paths give the same screens and the same port traffic
# as a console on its own simulated card; the server killed, and the ssh
# client killed, in mid-run and in mid-download leave a console that meets
# a card that does not answer (a download says the axis did not answer),
# says the card server was lost, answers Esc and ends with F9; a server whose
# ssh went ends, leaving the card at a byte boundary.
# Skipped (77) where sshd cannot be started here.
# Usage: card_server_ssh_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
server="$(dirname "$indexcon")/indexcon-card"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/card_server_lib.sh"

sshd=/usr/sbin/sshd
for program in "$sshd" ssh ssh-keygen; do
    command -v "$program" > /dev/null || { echo "SKIP: $program is not installed (scripts/deps.sh test)"; exit 77; }
done
work="$(mktemp -d)"
cd "$work" || exit 1
user="$(id -un)"

# --- the sshd: host key, the console's key, its config ----------------------
ssh-keygen -q -N '' -t ed25519 -f "$work/host_key" || exit 1
ssh-keygen -q -N '' -t ed25519 -f "$work/console_key" || exit 1
cp "$work/console_key.pub" "$work/authorized_keys"
mkdir -p "$work/bin"
# The far side's indexcon-card: the console's words, and the site's options.
cat > "$work/bin/indexcon-card" <<WRAPPER
#!/bin/bash
[ "\$*" = "--stdio" ] || { echo "indexcon-card was asked for: \$*" >&2; exit 2; }
echo \$\$ > "$work/server.pid"
trace="$work/\$(cat "$work/trace-name")"
[ -e "$work/slow" ] || exec "$server" --stdio --sim-socket=off --trace="\$trace"
# A slow network: each request reaches the server 20 ms late.
exec "$server" --stdio --sim-socket=off --trace="\$trace" \
    < <(while IFS= read -r line; do sleep 0.02; printf '%s\n' "\$line"; done 2> /dev/null)
WRAPPER
chmod +x "$work/bin/indexcon-card"
# Root needs sshd's privilege-separation folder.
[ "$(id -u)" -eq 0 ] && mkdir -p /run/sshd
port=""
for candidate in $(shuf -i 20000-60000 -n 8); do
    cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $candidate
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
SetEnv PATH=$work/bin:/usr/bin:/bin
CONFIG
    "$sshd" -D -e -f "$work/sshd_config" 2>> "$work/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 100); do
        grep -q "Server listening" "$work/sshd.log" && break
        kill -0 "$sshd_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$sshd_pid" 2>/dev/null && grep -q "Server listening on 127.0.0.1 port $candidate" "$work/sshd.log"; then
        port=$candidate
        break
    fi
    kill "$sshd_pid" 2>/dev/null; wait "$sshd_pid" 2>/dev/null
done
if [ -z "$port" ]; then
    echo "SKIP: sshd does not start here:"
    tail -5 "$work/sshd.log"
    rm -rf "$work"
    exit 77
fi
# The sshd serves every console of the test and ends with the script (not
# with each console, as e2e_on_exit's work would).
stop_sshd() { kill "$sshd_pid" 2>/dev/null; wait "$sshd_pid" 2>/dev/null; }
start_console() {
    e2e_start "$@"
    trap 'e2e_cleanup; stop_sshd' EXIT
}
trap 'e2e_cleanup; stop_sshd' EXIT
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" > "$work/known_hosts"
# The console's ssh: the system's client with the test's key and known
# hosts, no user or system config, the host key checked.
cat > "$work/ssh" <<CLIENT
#!/bin/sh
exec ssh -F /dev/null -i "$work/console_key" -o IdentitiesOnly=yes \
    -o UserKnownHostsFile="$work/known_hosts" -o GlobalKnownHostsFile=/dev/null \
    -o StrictHostKeyChecking=yes "\$@"
CLIENT
chmod +x "$work/ssh"
target="ssh:$user@127.0.0.1:$port"
if ! "$work/ssh" -o BatchMode=yes -p "$port" -- "$user@127.0.0.1" true 2> "$work/probe.err"; then
    echo "SKIP: ssh cannot log in to the test's sshd: $(tail -1 "$work/probe.err")"
    exit 77
fi

# A console through the test's sshd, its server's trace named $1.
start_served() {
    echo "$1" > "$work/trace-name"
    rm -f "$work/server.pid"
    start_console env INDEXCON_SSH="$work/ssh" "$indexcon" --card="$target"
}
server_pid() { cat "$work/server.pid" 2>/dev/null; }
# The console's ssh client: the console's own child.
ssh_client_pid() { ps -o pid= --ppid "$(e2e_pid)" | tr -d ' ' | head -1; }

echo "--- a console on its own simulated card"
shots="$work/local"; mkdir -p "$shots"
start_console "$indexcon" --sim-socket=off --trace="$work/local.log"
walk
e2e_cleanup

echo "--- the same keys through ssh to the test's sshd"
shots="$work/ssh-walk"; mkdir -p "$shots"
start_served walk.log
walk
e2e_cleanup
for _ in $(seq 40); do [ -z "$(server_pid)" ] || ! kill -0 "$(server_pid)" 2>/dev/null && break; sleep 0.05; done
compare_walks "$work/local" "$work/ssh-walk" "through ssh"
compare_traces "$work/local.log" "$work/walk.log" "through ssh"

# Cuts the link as $1 says (server or ssh) once the console is in a run.
cut_link() {
    case "$1" in
        server) kill -KILL "$(server_pid)" ;;
        ssh) kill -KILL "$(ssh_client_pid)" ;;
    esac
}

for cut in server ssh; do
    echo "--- the $cut killed in mid-run"
    start_served "run-$cut.log"
    e2e_wait_for_main_screen || exit 1
    type_long_loop
    e2e_keys F7
    check e2e_wait_for "RUNNING"
    sleep 0.5
    cut_link "$cut"
    expect_lost_and_ending
    e2e_cleanup
done

# A program long enough that its download over a slow network is cut in
# its middle, and short enough that the rest, sent to a card that does not
# answer, ends in seconds.
for i in $(seq 20); do printf '"NUM","%d","","",""\r\n' "$i"; done > "$work/LONG.TX6"
touch "$work/slow"
for cut in server ssh; do
    echo "--- the $cut killed in mid-download"
    start_served "download-$cut.log"
    e2e_wait_for_main_screen || exit 1
    e2e_keys F5
    check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "LONG"
    check e2e_wait_for "LINE:  1"
    e2e_keys F6
    check e2e_wait_for "F5-PROG SEND"
    e2e_keys F5
    check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
    sleep 0.6
    # The option menu comes back only once the download is over.
    e2e_screen | grep -q "F5-PROG SEND" && check e2e_fail "the download ended before the $cut was killed"
    cut_link "$cut"
    # The rest goes to a card that does not answer, which the console says;
    # a key, and the option menu is back.
    check e2e_wait_for "PROGRAM NOT SENT: AXIS A DID NOT ANSWER" 30
    e2e_keys Enter
    check e2e_wait_for "F5-PROG SEND"
    check expect_link_lost_title
    e2e_keys F9
    check e2e_wait_exit 10
    check e2e_wait_for "indexcon: the card server was lost: the c"
    e2e_cleanup
    if [ "$cut" = ssh ]; then
        # The server saw its console go: it ended, at a byte boundary (the
        # control register back at idle after the last byte it took).
        for _ in $(seq 100); do kill -0 "$(server_pid)" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$(server_pid)" 2>/dev/null && check e2e_fail "the server still runs after its ssh was killed"
        last="$(awk '$2 == "out" && $3 == "0x301"' "$work/download-ssh.log" | tail -1)"
        [[ "$last" == *" out 0x301 0x07" ]] ||
            { echo "e2e FAIL: the server left the card mid-byte: $last" >&2; failures=$((failures + 1)); }
    fi
done
rm -f "$work/slow"

e2e_finish "card server through sshd e2e" "$work"
