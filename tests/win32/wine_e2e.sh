#!/usr/bin/env bash
# indexcon.exe under Wine, what only the Windows build shows: --card=ports
# refused with the message and status 2 before the screen starts; a
# terminal-mode command reaching the card, in the trace with LF line ends;
# an interrupt from outside giving the console back; the cursor shown again
# after F9; the subcommands reading
# files whose names go beyond ASCII (and beyond the ANSI code page).
# (Wine's console keeps an 80x25 window whatever the terminal's size, so the
# notice of a smaller window cannot be seen here.)
# Usage: wine_e2e.sh path/to/launcher (a program that runs indexcon.exe
# under Wine with its arguments)
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/launcher}")"
source "$(dirname "$0")/../e2e/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1

# --- direct ports: Wine runs no port instructions for programs -----------
e2e_start sh -c '"$1" --card=ports; echo "indexcon ended $?"; exec sleep 600' sh "$indexcon"
check e2e_wait_for "indexcon ended 2" 60
# The message is longer than a row: its words are looked for in the rows joined.
message_says() {
    e2e_screen | tr -d '\n' | grep -qF -- "$1" || e2e_fail "the message does not say \"$1\""
}
check message_says "indexcon: cannot access I/O ports 0x300-0x307"
check message_says "port access driver"
nothing_of_the_console() {
    ! e2e_screen | grep -qE 'KORVELL|F1 - INSERT|[┌│└]' ||
        e2e_fail "the console's screen was started"
}
check nothing_of_the_console
e2e_cleanup

# --- the subcommands take file names beyond ASCII ------------------------
# Wine reads the Linux command line as UTF-8 under a UTF-8 locale; the names
# must reach the files as they are and come back in the messages as UTF-8.
printf '"NUM","400","","",""\r\n"GO","","","",""\r\n' >"$work/日本.TX6"
printf '"HOME","2","","",""\r\n' >"$work/ÉTÉ.TX6"
tool_gives() {  # status, first line of the output, arguments...
    local status=$1 first=$2 got_status got
    shift 2
    got="$(LANG=C.UTF-8 LC_ALL=C.UTF-8 "$indexcon" "$@" 2>&1)"
    got_status=$?
    [ "$got_status" = "$status" ] && [ "$(head -n 1 <<<"$got")" = "$first" ] ||
        { echo "e2e FAIL: indexcon $* gave status $got_status and '$got', expected $status and '$first'" >&2; return 1; }
}
check tool_gives 0 "" check 日本.TX6
# An absolute path is a file, not a Windows-style /option.
check tool_gives 0 "" check "$work/日本.TX6"
check tool_gives 1 'ÉTÉ.TX6:1: HOME: param1 "2" is out of bounds (0 to 1)' check ÉTÉ.TX6
check tool_gives 0 " 1    NUM     400                         " list 日本.TX6

# --- a terminal-mode command and its trace -------------------------------
# The exit status is the shell's: tmux may not learn it of a Wine process.
e2e_start sh -c '"$1" --trace="$2"; echo "indexcon ended $?"; exec sleep 600' sh "$indexcon" "$work/ports.log"
e2e_wait_for_main_screen || exit 1
check e2e_enter_terminal_mode
before=$(wc -l < "$work/ports.log")
e2e_type "g"
check e2e_wait_for "POS:         400"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F9
# Wine's process may end well after its console has closed the terminal.
check e2e_wait_for "indexcon ended 0" 60
# The terminal's cursor is shown again once the console has given the window
# its own buffer back.
cursor_shown() {
    [ "$(e2e_format '#{cursor_flag}')" = 1 ] || e2e_fail "the cursor stays hidden after the console ended"
}
check cursor_shown
go_in_trace() {
    # GO is the letter G on axis A's command port, after terminal mode began.
    tail -n +"$((before + 1))" "$work/ports.log" | grep -qE '^[0-9]+\.[0-9]{6} out 0x303 0x47$' ||
        { echo "e2e FAIL: no G to axis A in the trace" >&2; return 1; }
}
check go_in_trace
lf_only() {
    ! grep -q $'\r' "$work/ports.log" || { echo "e2e FAIL: the trace has CR LF line ends" >&2; return 1; }
}
check lf_only
e2e_cleanup

# --- an interrupt from outside -----------------------------------------------
# Wine hands SIGINT to the console's control handler as a Ctrl-C event: the
# handler puts the window's title (which Wine shows as the pane's title),
# buffer and input mode back and ends with STATUS_CONTROL_C_EXIT, whose low
# byte (0x3A) is the status the shell sees.
e2e_start sh -c '"$1"; echo "indexcon ended $?"; stty -a | tr " " "\n" | grep -xE -e "-?(icanon|echo)" | tr "\n" " "; echo; exec sleep 600' sh "$indexcon"
e2e_wait_for_main_screen || exit 1
title_is() {
    [ "$(e2e_format '#{pane_title}')" = "$1" ] || e2e_fail "the title is '$(e2e_format '#{pane_title}')'"
}
check title_is "indexcon - simulated card"
# The pane runs sh, whose child is the launcher, which Wine becomes.
pkill -INT -P "$(e2e_pid)" || e2e_fail "no indexcon.exe to interrupt" || failures=$((failures + 1))
check e2e_wait_for "indexcon ended 58"
check e2e_wait_for "icanon echo"
check title_is ""

e2e_finish "wine e2e" "$work"
