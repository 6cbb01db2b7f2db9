#!/usr/bin/env bash
# indexcon.exe under Wine reaching a card server through ssh: INDEXCON_SSH a
# stand-in for ssh (fake_ssh.c) that runs indexcon-card.exe --stdio on the
# simulated card. Checks that ssh's own words name why it could not log in,
# the command ssh is given, a terminal-mode command
# reaching the server's card (its --trace), and the server killed: the
# console says the card server was lost in its title, its keys still work,
# a download meets a card that does not answer, F9 ends it and it names the
# reason; and a server that stops answering (stopped, its pipes open) given
# up within its time limit.
# Usage: card_server_wine_e2e.sh path/to/launcher path/to/indexcon-card.exe
# (the launcher runs indexcon.exe under Wine with its arguments)
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 launcher indexcon-card.exe}")"
server="$(realpath "${2:?usage: $0 launcher indexcon-card.exe}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../e2e/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# The server: the Wine process whose command line names the trace $1 of
# this test's folder.
server_of() {
    ps -eo pid=,args= | TRACE="--trace=$(windows_path "$work/$1")" \
        awk '$2 ~ /^Z:.*indexcon-card\.exe$/ && index($0, ENVIRON["TRACE"]) {print $1}' | head -1
}
# The pane's title becomes $1 within 20 s.
lost_in_title() {
    local i
    for i in $(seq 100); do
        [ "$(e2e_format '#{pane_title}')" = "$1" ] && return 0
        sleep 0.2
    done
    e2e_fail "the title is '$(e2e_format '#{pane_title}')', not '$1'"
}
i686-w64-mingw32-gcc -municode -o "$work/fake_ssh.exe" "$here/fake_ssh.c" ||
    { echo "e2e FAIL: the stand-in ssh did not build" >&2; exit 1; }

# --- ssh cannot log in: its words on standard error say why ------------------
refused_with_ssh_words() {
    local got status
    got=$(INDEXCON_SSH="$(windows_path "$work/fake_ssh.exe")" \
        FAKE_SSH_FAIL="ssh: connect to host bench port 22: Connection refused" \
        "$indexcon" --card=ssh:bench 2>&1 </dev/null)
    status=$?
    got=${got//$'\r'/}
    grep -qF "indexcon: the card server through $(windows_path "$work/fake_ssh.exe"): " <<<"$got" &&
        grep -qF "(ssh: connect to host bench port 22: Connection refused)" <<<"$got" ||
        { echo "e2e FAIL: a failed login said: $got" >&2; return 1; }
    [ "$status" = 2 ] || { echo "e2e FAIL: a failed login ended with status $status, not 2" >&2; return 1; }
}
check refused_with_ssh_words

# --- the console on the served card ---------------------------------------------
e2e_start sh -c 'INDEXCON_SSH="$2" FAKE_SSH_ARGS="$3" FAKE_SSH_SERVER="$4" "$1" --card=ssh:ann@bench
    echo "indexcon ended $?"; exec sleep 600' sh "$indexcon" "$(windows_path "$work/fake_ssh.exe")" \
    "$(windows_path "$work/args.txt")" \
    "$(windows_path "$server") --stdio --trace=$(windows_path "$work/server.log")"
e2e_wait_for_main_screen || exit 1
ssh_given() {
    local expected
    expected=$(printf '%s\n' -o BatchMode=yes -- ann@bench indexcon-card --stdio)
    [ "$(cat "$work/args.txt" 2>/dev/null)" = "$expected" ] ||
        { echo "e2e FAIL: ssh was given: $(cat "$work/args.txt" 2>/dev/null)" >&2; return 1; }
}
check ssh_given
title_is() {
    [ "$(e2e_format '#{pane_title}')" = "$1" ] || e2e_fail "the title is '$(e2e_format '#{pane_title}')'"
}
check title_is "indexcon - card served by bench"

# --- a terminal-mode command reaches the server's card ------------------------
check e2e_enter_terminal_mode
e2e_type "g"
check e2e_wait_for "POS:         400"
go_at_server() {
    # GO is the letter G on axis A's command port. The server writes its
    # trace out once its console has waited, or a moment after the last
    # request when none follows: at the main menu, which sends none.
    local _
    for _ in $(seq 50); do
        grep -qE '^[0-9]+\.[0-9]{6} out 0x303 0x47$' "$work/server.log" && return 0
        sleep 0.1
    done
    echo "e2e FAIL: no G to axis A in the server's trace" >&2
    return 1
}
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
check go_at_server

# --- the server killed in mid-run ---------------------------------------------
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
sleep 1
server_pid=$(server_of server.log)
if [ -n "$server_pid" ]; then
    kill -KILL "$server_pid"
else
    echo "e2e FAIL: no indexcon-card.exe to kill" >&2
    failures=$((failures + 1))
fi
# The console says so in its title at once, and its keys still work.
check lost_in_title "indexcon - card served by bench - card server lost"
e2e_keys F8 Escape
check e2e_wait_for "MAIN MODE"
# A download meets a card that does not answer.
e2e_keys F6
check e2e_wait_for "F5-PROG SEND"
e2e_keys F5
check answer "SEND PROGRAM TO AXIS A OR AXIS B:?" "A"
check e2e_wait_for "PROGRAM NOT SENT: AXIS A DID NOT ANSWER" 30
e2e_keys Space
check e2e_wait_for "F7-PROG RUN"
e2e_keys F9
check e2e_wait_for "indexcon ended" 60
check e2e_wait_for "indexcon: the card server was lost: the c"
e2e_cleanup

# --- a server that stops answering: the console gives it up in time ------------
# The server is stopped, not ended: its pipes stay open and silent.
start_served() {
    e2e_start sh -c 'INDEXCON_SSH="$2" FAKE_SSH_SERVER="$3" "$1" --card=ssh:bench
        echo "indexcon ended $?"; exec sleep 600' sh "$indexcon" "$(windows_path "$work/fake_ssh.exe")" \
        "$(windows_path "$server") --stdio --trace=$(windows_path "$work/$1")"
}
start_served silent.log
e2e_wait_for_main_screen || exit 1
check e2e_enter_terminal_mode
silent_pid=$(server_of silent.log)
[ -n "$silent_pid" ] && kill -STOP "$silent_pid" || e2e_fail "no indexcon-card.exe to stop" || failures=$((failures + 1))
e2e_type "g"
check lost_in_title "indexcon - card served by bench - card server lost"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_for "indexcon ended" 60
check e2e_wait_for "indexcon: the card server was lost: the card server did not answer in time"
[ -n "$silent_pid" ] && kill -KILL "$silent_pid"
e2e_cleanup

e2e_finish "card server wine e2e" "$work"
