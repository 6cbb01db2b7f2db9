#!/usr/bin/env bash
# The card served: a console with --card=unix:PATH on an indexcon-card that
# owns the simulated card shows the same screens, and the server's --trace
# holds the same port traffic (times aside), as a console on its own
# simulated card with --trace, for the editor, the host run, the single
# step, the download and card-side run and terminal mode. A second console
# is refused with who holds the card; a server killed in mid-run leaves a
# console that says the card server was lost, still answers its keys and
# ends normally. indexcon-panel reaches the live link of a served card
# through a relay of its socket and shows its axes.
# Usage: card_server_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
server="$(dirname "$indexcon")/indexcon-card"
panel="$(dirname "$indexcon")/indexcon-panel"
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

echo "--- the panel reaches the served card's live link through a relay of its socket"
# The relay stands for an ssh forward of the socket to the operator's PC:
# it listens as the panel's user and connects as the server's. Started as
# root, the server would give up root for nobody; here it is nobody's from
# the start, and only nobody may use its live link.
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    as_server=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 711 "$work"
fi
mkdir -m 777 "$work/far"
"${as_server[@]}" "$server" --listen="$work/far/card.sock" --sim-socket="$work/far/sim.sock" > /dev/null 2> "$work/far.err" &
far_pid=$!
for _ in $(seq 100); do [ -S "$work/far/sim.sock" ] && [ -S "$work/far/card.sock" ] && break; sleep 0.05; done
printf '#!/bin/sh\nexec %s\n' "$(e2e_quote "${as_server[@]}" socat - UNIX-CONNECT:"$work/far/sim.sock")" > "$work/far-end"
chmod +x "$work/far-end"
socat UNIX-LISTEN:"$work/panel.sock",fork EXEC:"$work/far-end" > /dev/null 2> "$work/relay.err" &
relay_pid=$!
e2e_on_exit "kill -KILL $far_pid $relay_pid 2>/dev/null"
for _ in $(seq 100); do [ -S "$work/panel.sock" ] && break; sleep 0.05; done
e2e_start "$indexcon" --card="unix:$work/far/card.sock"
e2e_wait_for_main_screen || exit 1
e2e_tmux new-session -d -s panel -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$work/panel.sock")"
check e2e_panel_wait_for "LIVE"
check e2e_panel_wait_for "COMMANDS TO A"
# A move of 400 steps in terminal mode: 400 in the panel's big digits.
check e2e_enter_terminal_mode
e2e_type "g"
check e2e_wait_for "POS:         400"
check e2e_panel_wait_for "█ █ █▀█ █▀█"
[[ "$(e2e_panel_screen | sed -n 5p)" == *"▀▀█ █ █ █ █ │"* ]] ||
    { echo "e2e FAIL: row 5 of the panel: $(e2e_panel_screen | sed -n 5p)" >&2; failures=$((failures + 1)); }
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10
e2e_cleanup

compare_walks "$work/local" "$work/ssh" "through the ssh form"
compare_traces "$work/local.log" "$work/ssh.log" "through the ssh form"
compare_walks "$work/local" "$work/served" "through the card server"
compare_traces "$work/local.log" "$work/served-first.log" "through the card server"

e2e_finish "card server e2e" "$work"
