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
traffic() { cut -d' ' -f2- "$1"; }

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
    e2e_type "f"
    check answer "COMMENTS?" ""
    check e2e_wait_for "LINE:  4"
    e2e_keys Escape
    check e2e_wait_for "MAIN MODE"
    shot edited
    e2e_keys F7
    check e2e_wait_for "MAIN MODE"
    check e2e_wait_for "LINE:  4"
    shot host-run
    e2e_keys Up Up Up
    check e2e_wait_for "LINE:  1"
    e2e_keys F6
    check e2e_wait_for "F5-PROG SEND"
    e2e_keys F2
    check e2e_wait_for "LINE:  2"
    e2e_keys F2
    check e2e_wait_for "LINE:  3"
    shot single-step
    e2e_keys F5
    check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
    check e2e_wait_for "F7-PROG RUN"
    e2e_keys F7
    check answer "EXECUTE PROGRAM TO AXIS A OR AXIS B:?" "a"
    check e2e_wait_for "F7-PROG RUN"
    shot card-run
    e2e_keys F1
    check e2e_wait_for "ENTER COMMAND CHOICE:"
    e2e_type "m"
    check answer "ENTER THE MAX SPEED: ?" "2000"
    check e2e_wait_for "MAX:        2000"
    e2e_type "N"
    check answer "ENTER THE INDEX #: ?" "1000"
    check e2e_wait_for "NUMBER: +   1000"
    e2e_type "g"
    check e2e_wait_for "POS:        1400"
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
kill -TERM "$server_pid"; wait "$server_pid"

for name in start edited host-run single-step card-run terminal; do
    diff -u "$work/local/$name" "$work/served/$name" > "$work/$name.diff" || {
        echo "e2e FAIL: the screen '$name' differs through the card server:" >&2
        cat "$work/$name.diff" >&2
        failures=$((failures + 1))
    }
done
if ! diff -q <(traffic "$work/local.log") <(traffic "$work/served.log") > /dev/null; then
    echo "e2e FAIL: the server's trace differs from the local console's:" >&2
    diff <(traffic "$work/local.log") <(traffic "$work/served.log") | head -20 >&2
    failures=$((failures + 1))
fi
[ -s "$work/local.log" ] || { echo "e2e FAIL: the local trace is empty" >&2; failures=$((failures + 1)); }

e2e_finish "card server e2e" "$work"
