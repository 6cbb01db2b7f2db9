#!/usr/bin/env bash
# The card served: a console with --card=unix:PATH on an indexcon-card that
# owns the simulated card shows the same screens, and the server's --trace
# holds the same port traffic (times aside), as a console on its own
# simulated card with --trace, for the editor, the host run, the single
# step, the download and card-side run and terminal mode. A second console
# is refused with who holds the card; a server killed in mid-run leaves a
# console that says the card server was lost, still answers its keys and
# ends normally.
# Usage: card_server_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
server="$(dirname "$indexcon")/indexcon-card"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/card_server_lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
echo "--- a console on its own simulated card"
shots="$work/local"; mkdir -p "$shots"
e2e_start "$indexcon" --sim-socket=off --trace="$work/local.log"
walk
e2e_cleanup

echo "--- the same keys through a card server on a Unix socket"
shots="$work/served"; mkdir -p "$shots"
"$server" --listen="$work/card.sock" --sim-socket=off --trace="$work/served.log" 2> "$work/server.err" &
server_pid=$!
for _ in $(seq 100); do [ -S "$work/card.sock" ] && break; sleep 0.05; done
e2e_start "$indexcon" --card="unix:$work/card.sock"
walk
e2e_cleanup
sleep 0.3
cp "$work/served.log" "$work/served-first.log"

echo "--- a second console is told who holds the card"
e2e_start "$indexcon" --card="unix:$work/card.sock"
e2e_wait_for_main_screen || exit 1
"$indexcon" --card="unix:$work/card.sock" > "$work/second.out" 2>&1 < /dev/null
second=$?
[ "$second" -eq 2 ] || { echo "e2e FAIL: the second console ended with $second, not 2" >&2; failures=$((failures + 1)); }
grep -q "the card is held by process [0-9]* (user " "$work/second.out" ||
    { echo "e2e FAIL: the second console said: $(cat "$work/second.out")" >&2; failures=$((failures + 1)); }

echo "--- the server killed in mid-run: the console says so and answers its keys"
type_long_loop
e2e_keys F7
check e2e_wait_for "RUNNING"
sleep 0.5
kill -KILL "$server_pid"; wait "$server_pid" 2>/dev/null
expect_lost_and_ending
e2e_cleanup

echo "--- the same keys through the ssh form, INDEXCON_SSH a stand-in for ssh on this machine"
# It takes ssh's arguments and runs the far side's command here.
cat > "$work/ssh-here" <<STANDIN
#!/bin/sh
while [ "\$1" != "--" ]; do shift; done
shift 2
[ "\$1 \$2" = "indexcon-card --stdio" ] || exit 255
exec "$server" --stdio --sim-socket=off --trace="$work/ssh.log"
STANDIN
chmod +x "$work/ssh-here"
shots="$work/ssh"; mkdir -p "$shots"
e2e_start env INDEXCON_SSH="$work/ssh-here" "$indexcon" --card=ssh:card-pc
walk
e2e_cleanup
sleep 0.3

compare_walks "$work/local" "$work/ssh" "through the ssh form"
compare_traces "$work/local.log" "$work/ssh.log" "through the ssh form"
compare_walks "$work/local" "$work/served" "through the card server"
compare_traces "$work/local.log" "$work/served-first.log" "through the card server"

e2e_finish "card server e2e" "$work"
