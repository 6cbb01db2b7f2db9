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

work="$(mktemp -d)"
cd "$work" || exit 1
# What the console wrote to the card, in order, without the times. The
# status polls between the writes are left out: how often a wait polls
# depends on when the machine woke it, here as on a local console.
traffic() { awk '$2 == "out" { print $2, $3, $4 }' "$1"; }

# Notes the screen as it stands under NAME in folder $shots.
shot() { e2e_screen > "$shots/$1"; }

# The main paths, the same keys for both consoles.
walk() {
    e2e_wait_for_main_screen || return 1
    shot start
    e2e_keys F2
    check e2e_wait_for "ADD MODE"
    e2e_type "n"
    check answer "NUMBER OF STEPS TO INDEX (1 - 65535)?" "400"
    check answer "COMMENTS?" ""
    e2e_type "g"
    check answer "COMMENTS?" "move"
    check e2e_wait_for "LINE:  3"
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    shot edited
    e2e_keys F7
    check e2e_wait_for "MAIN MODE"
    check e2e_wait_for "LINE:  3"
    shot host-run
    # The run leaves its move of 400 steps going; the download below is to
    # find the axis at rest on both consoles, however fast each one types.
    sleep 1
    e2e_keys Up Up
    check e2e_wait_for "LINE:  1"
    e2e_keys F6
    check e2e_wait_for "F5-PROG SEND"
    e2e_keys F2
    check e2e_wait_for "LINE:  2"
    shot single-step
    e2e_keys F5
    check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
    sleep 1
    shot download
    e2e_keys Enter
    check e2e_wait_for "F7-PROG RUN"
    e2e_keys F7
    check answer "EXECUTE PROGRAM TO AXIS A OR AXIS B:?" "a"
    sleep 1
    shot card-run
    e2e_keys Enter
    check e2e_wait_for "F7-PROG RUN"
    e2e_keys F1
    check e2e_wait_for "ENTER COMMAND CHOICE:"
    e2e_type "m"
    check answer "ENTER THE MAX SPEED: ?" "2000"
    check e2e_wait_for "MAX:        2000"
    e2e_type "N"
    check answer "ENTER THE INDEX #: ?" "1000"
    check e2e_wait_for "NUMBER: +   1000"
    e2e_type "g"
    sleep 1.5
    shot terminal
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    e2e_keys F9
    check e2e_wait_exit 10
}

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
e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "w"
check answer "WAIT?" "0.2"
check answer "COMMENTS?" ""
e2e_type "n"
check answer "NUMBER OF STEPS TO INDEX (1 - 65535)?" "400"
check answer "COMMENTS?" ""
e2e_type "l"
check answer "LOOP TO LINE NUMBER?" "1"
check answer "HOW MANY TIMES?" "1000"
check answer "COMMENTS?" ""
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F7
check e2e_wait_for "RUNNING"
sleep 0.5
kill -KILL "$server_pid"; wait "$server_pid" 2>/dev/null
# The run meets a card that does not answer; Esc and the stop key still work.
sleep 1
e2e_keys F8 Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10
check e2e_wait_for "indexcon: the card server was lost: the c"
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

for name in start edited host-run single-step download card-run terminal; do
    diff -u "$work/local/$name" "$work/ssh/$name" > "$work/$name-ssh.diff" || {
        echo "e2e FAIL: the screen '$name' differs through the ssh form:" >&2
        cat "$work/$name-ssh.diff" >&2
        failures=$((failures + 1))
    }
done
if ! diff -q <(traffic "$work/local.log") <(traffic "$work/ssh.log") > /dev/null; then
    echo "e2e FAIL: the ssh server's trace differs from the local console's" >&2
    failures=$((failures + 1))
fi

for name in start edited host-run single-step download card-run terminal; do
    diff -u "$work/local/$name" "$work/served/$name" > "$work/$name.diff" || {
        echo "e2e FAIL: the screen '$name' differs through the card server:" >&2
        cat "$work/$name.diff" >&2
        failures=$((failures + 1))
    }
done
if ! diff -q <(traffic "$work/local.log") <(traffic "$work/served-first.log") > /dev/null; then
    echo "e2e FAIL: the server's trace differs from the local console's:" >&2
    diff <(traffic "$work/local.log") <(traffic "$work/served-first.log") | head -20 >&2
    failures=$((failures + 1))
fi
[ -s "$work/local.log" ] || { echo "e2e FAIL: the local trace is empty" >&2; failures=$((failures + 1)); }

e2e_finish "card server e2e" "$work"
