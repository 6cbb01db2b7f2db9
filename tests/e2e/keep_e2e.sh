#!/usr/bin/env bash
# Nothing lost, nothing hidden: a program no file holds is kept when F9 or
# F10 ends the console and when a signal does (and the live link's socket
# goes with it); an empty or saved program is not; a program that could not
# be kept (no folder, a folder others may enter, a full disk) is named on
# standard error with a non-zero exit status however the console ends; F5 of
# a 0-byte file keeps the program; a second console names the process
# holding the live link in the terminal's title.
# Usage: keep_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
e2e_on_exit 'rm -rf "$work"'

# Each case runs side by side with the others (e2e_case), in a folder of its
# own that holds its state, socket, standard error and exit status.
in_folder() {  # name
    mkdir -p "$work/$1" && cd "$work/$1" || exit 1
    export E2E_STATE_HOME="$PWD/state"
    kept="$E2E_STATE_HOME/indexcon/unsaved.TX6"
    sock="$PWD/sim.sock"
}

# Standard error goes to a file of its own (the terminal is too small for
# its lines once the console has ended), and so does the exit status.
start() {
    rm -rf "$E2E_STATE_HOME"
    start_as_is
}
# start, with the state home as the case left it.
start_as_is() {
    rm -f "$PWD/status"
    e2e_start sh -c '"$0" --sim-socket="$1" 2>"$2"; echo $? >"$3"' \
        "$indexcon" "$sock" "$PWD/err" "$PWD/status" || return 1
    e2e_wait_for_main_screen
}
# The same on a disk that takes nothing more: a file-size limit of 0 on the
# console alone, whose standard error goes through a pipe, which the limit
# does not stop. The state folder is left as the case made it.
start_on_full_disk() {
    rm -f "$PWD/status"
    e2e_start sh -c '{ sh -c '\''echo $$ >"$2"; ulimit -f 0; exec "$0" "$1"'\'' "$0" --sim-socket="$1" "$4" 2>&1 >/dev/tty; echo $? >"$3"; } | cat >"$2"' \
        "$indexcon" "$sock" "$PWD/err" "$PWD/status" "$PWD/pid" || return 1
    e2e_wait_for_main_screen
}
console_pid() {  # the console started by start_on_full_disk says its own
    if [ -s pid ]; then cat pid; else pgrep -P "$(e2e_pid)" -x indexcon; fi
}
said() {  # text standard error must hold
    grep -qF -- "$1" err || { e2e_fail "standard error lacks '$1': $(cat err)"; return 1; }
}
# Adds one line, DIR+ (key "+") with the comment given.
add_line() {
    e2e_keys F2
    e2e_wait_for "ADD MODE" || return 1
    e2e_type "+"
    answer "COMMENTS?" "$1" || return 1
    e2e_wait_for "F1 - INSERT" || return 1
    e2e_keys Escape
    e2e_wait_for "MAIN MODE"
}
# The console's exit status, as the shell around it wrote it.
exit_status() { cat status 2>/dev/null; }
expect_kept() {  # the comment the kept program holds
    [ "$(cat "$kept" 2>/dev/null)" = "$(printf '"DIR+","","","%s",""\r' "$1")" ] ||
        { e2e_fail "kept program: '$(cat "$kept" 2>/dev/null)'"; return 1; }
    [ "$(stat -c %a "$E2E_STATE_HOME/indexcon")" = 700 ] ||
        { e2e_fail "folder mode $(stat -c %a "$E2E_STATE_HOME/indexcon")"; return 1; }
    said "indexcon: the program in memory, not saved, is kept in $kept"
}

# F9 and F10 end the console at once; the program no file holds is kept.
ended_by_key() {  # key
    local key=$1
    in_folder "$key"
    check start
    check add_line "by $key"
    e2e_keys "$key"
    check e2e_wait_exit 10
    [ "$(exit_status)" = 0 ] || check e2e_fail "$key: exit status $(exit_status)"
    check expect_kept "by $key"
    e2e_cleanup
}

# An empty program, and one just saved, are not kept.
not_kept_when_empty() {
    in_folder empty
    check start
    e2e_keys F10
    check e2e_wait_exit 10
    [ ! -e "$kept" ] || check e2e_fail "an empty program was kept"
    e2e_cleanup
}
not_kept_when_saved() {
    in_folder saved
    check start
    check add_line "saved"
    e2e_keys F4
    check answer "PLEASE ENTER THE NAME OF THE PROGRAM TO SAVE?" "SAVED"
    check e2e_wait_for "F1 - INSERT"
    e2e_keys F9
    check e2e_wait_exit 10
    [ -e SAVED.TX6 ] && [ ! -e "$kept" ] || check e2e_fail "a saved program was kept (or not saved)"
    e2e_cleanup
}

# F5 of a 0-byte file is refused as a damaged file and the program stays.
empty_file_loaded() {
    in_folder f5
    : > EMPTY.TX6
    check start
    check add_line "stays"
    e2e_keys F5
    check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "EMPTY"
    check e2e_wait_for "NO PROGRAM FILES FOUND"
    e2e_keys Enter
    check e2e_wait_for "F1 - INSERT"
    check e2e_wait_for "stays"
    e2e_keys F9
    check e2e_wait_exit 10
    e2e_cleanup
}

# The signals that end the console: the program is kept (but for quit, which
# dumps core) and the socket file goes.
ended_by_signal() {  # signal
    local sig=$1
    in_folder "$sig"
    check start
    check add_line "on $sig"
    [ -S "$sock" ] || check e2e_fail "$sig: no socket while the console runs"
    kill -s "$sig" "$(console_pid)"
    check e2e_wait_exit 10
    [ ! -e "$sock" ] || check e2e_fail "$sig: the socket file is left behind"
    if [ "$sig" != QUIT ]; then
        [ "$(exit_status)" = $((128 + $(kill -l "$sig"))) ] || check e2e_fail "$sig: exit status $(exit_status)"
        check expect_kept "on $sig"
    fi
    e2e_cleanup
}

# A program that could not be kept is named on standard error and the exit
# status is not 0, whether a key or a signal ends the console: the state
# home a file, the folder open to others (refused: another user could put a
# link in it), a disk that takes nothing.
not_kept() {  # how the console ends (F9, TERM, HUP), what stands in the way
    local end=$1 obstacle=$2 expected_status=1 why
    in_folder "lost-$end-$obstacle"
    rm -rf "$E2E_STATE_HOME"
    case $obstacle in
        file) echo "a file" >"$E2E_STATE_HOME"; why="Not a directory" ;;
        open) mkdir -p "$E2E_STATE_HOME/indexcon" && chmod 755 "$E2E_STATE_HOME/indexcon"
              why="the folder $E2E_STATE_HOME/indexcon is open to other users (it must have mode 0700)" ;;
        full) mkdir -p -m 700 "$E2E_STATE_HOME/indexcon"; why="File too large" ;;
    esac
    if [ "$obstacle" = full ]; then check start_on_full_disk; else check start_as_is; fi
    check add_line "lost by $end"
    if [ "$end" = F9 ]; then
        e2e_keys F9
    else
        kill -s "$end" "$(console_pid)"
        expected_status=$((128 + $(kill -l "$end")))
    fi
    check e2e_wait_exit 10
    [ "$(exit_status)" = "$expected_status" ] || check e2e_fail "$end, $obstacle: exit status $(exit_status)"
    check said "indexcon: the program in memory was not saved and could not be kept in $kept: $why"
    [ ! -e "$kept" ] || check e2e_fail "$end, $obstacle: a program was kept"
    e2e_cleanup
}
# A second console whose live link is taken names the holder in its title
# while it runs, and on standard error.
second_console() {
    in_folder second
    check start
    holder=$(console_pid)
    E2E_SESSION_FIRST=$E2E_SESSION
    e2e_tmux new-session -d -s second -x 80 -y 25 \
        "exec env TERM=tmux-256color XDG_RUNTIME_DIR=$(printf '%q' "$PWD") $(e2e_quote "$indexcon" --sim-socket="$sock") 2>$(printf '%q' "$PWD/err2")"
    E2E_SESSION=second
    check e2e_wait_for_main_screen
    title="$(e2e_format '#{pane_title}')"
    [ "$title" = "indexcon - simulated card - live link held by process $holder" ] ||
        check e2e_fail "second console's title: '$title'"
    e2e_keys F9
    check e2e_wait_exit 10
    grep -qF "$sock is served by a running console (process $holder); it is left alone" "$PWD/err2" ||
        check e2e_fail "second console said: $(cat "$PWD/err2")"
    E2E_SESSION=$E2E_SESSION_FIRST
    title="$(e2e_format '#{pane_title}')"
    [ "$title" = "indexcon - simulated card" ] || check e2e_fail "first console's title: '$title'"
    e2e_keys F9
    check e2e_wait_exit 10
}

for key in F9 F10; do e2e_case "$key" ended_by_key "$key"; done
e2e_case empty not_kept_when_empty
e2e_case saved not_kept_when_saved
e2e_case f5 empty_file_loaded
for sig in TERM HUP INT QUIT; do e2e_case "$sig" ended_by_signal "$sig"; done
e2e_case second second_console
for end in F9 TERM HUP; do
    for obstacle in file open full; do e2e_case "lost-$end-$obstacle" not_kept "$end" "$obstacle"; done
done
e2e_collect

e2e_finish "nothing lost e2e" "$work"
