#!/usr/bin/env bash
# The tty backend through a real terminal (tmux): boxes, glyphs and
# colours arrive as drawn, keys decode as DOS keys, a too-small terminal gets
# its notice, and the terminal is given back in order on F10 and on SIGTERM,
# SIGQUIT and SIGSEGV.
# Usage: tty_backend_e2e.sh path/to/tty_demo
set -uo pipefail
demo="$(realpath "${1:?usage: $0 path/to/tty_demo}")"
source "$(dirname "$0")/lib.sh"

expect_key() {  # keys to send..., expected "KEYS: n LAST: NAME"
    local want="${*: -1}"
    e2e_keys "${@:1:$#-1}"
    e2e_wait_for "$want" 5
}

# The demo run under a shell that shows, once it has ended, how it ended and
# whether the terminal is back in its normal (cooked, echoing) mode.
start_demo() {
    pidfile="$(mktemp)"
    e2e_start sh -c 'ulimit -c 0; "$1" --pid-file "$2"; echo "demo ended $?"; stty -a | tr " " "\n" | grep -xE -e "-?(icanon|echo)" | tr "\n" " "; echo; exec sleep 600' \
        sh "$demo" "$pidfile"
    e2e_wait_for "KEYS: 0" || return 1
}

terminal_is_restored() {
    local how="$1"
    e2e_wait_for "demo ended $how" 5 || return 1
    e2e_wait_for "icanon echo" 5 || e2e_fail "the terminal was left in raw mode" || return 1
    [ "$(e2e_format '#{alternate_on}')" = 0 ] || e2e_fail "still on the alternate screen" || return 1
    [ "$(e2e_format '#{cursor_flag}')" = 1 ] || e2e_fail "cursor left hidden" || return 1
    [ "$(e2e_format '#{keypad_cursor_flag}')" = 0 ] || e2e_fail "cursor keys left in application mode" || return 1
}

echo "--- drawing: boxes, glyphs, colours"
E2E_PIPE="$(mktemp)"  # what the demo writes, to count its bells
start_demo || exit 1
check expect_row 1 "            TERMINAL DEMO - BOXES, GLYPHS AND COLOURS"
check expect_row 3 "┌────────────────────────────┐"
check expect_row 4 "│ GLYPHS: ± é ß █ ░ ▒ ▓ ☺ ⌂  │"
check expect_row 7 "└────────────────────────────┘"
check expect_row 25 "END"
# Colours as the terminal got them (ANSI SGR numbers): DOS 9 background is
# 104, DOS 15 foreground 97, DOS 7 background 47, DOS 1 44, DOS 12 101/91.
check expect_escapes 1 $'\e[104m' && check expect_escapes 1 $'\e[97mTERMINAL DEMO'
check expect_escapes 3 $'\e[47m┌'
check expect_escapes 9 $'\e[44m 1 ' && check expect_escapes 9 $'\e[104m 9 '
check expect_escapes 9 $'\e[101m12 ' && check expect_escapes 9 $'\e[43m 6 '
check expect_escapes 10 $'\e[91m █'
title_is() {
    [ "$(e2e_format '#{pane_title}')" = "$1" ] || e2e_fail "title is '$(e2e_format '#{pane_title}')'"
}
check title_is "terminal demo - simulated card"

echo "--- keys"
check expect_key F1 "KEYS: 1 LAST: F1"
check expect_key F5 "KEYS: 2 LAST: F5"
check expect_key F6 "KEYS: 3 LAST: F6"
check expect_key F9 "KEYS: 4 LAST: F9"
check expect_key Up "KEYS: 5 LAST: UP"
check expect_key Down "KEYS: 6 LAST: DOWN"
check expect_key PPage "KEYS: 7 LAST: PGUP"
check expect_key NPage "KEYS: 8 LAST: PGDN"
check expect_key Escape "KEYS: 9 LAST: ESC"
check expect_key Enter "KEYS: 10 LAST: ENTER"
check expect_key BSpace "KEYS: 11 LAST: BACKSPACE"
check expect_key a "KEYS: 12 LAST: CHAR 97"
e2e_type "é"
check e2e_wait_for "KEYS: 13 LAST: CHAR 130" 5
check expect_key Escape F2 "KEYS: 15 LAST: F2"

echo "--- bell and cursor"
bells() { tr -cd '\a' < "$E2E_PIPE" | wc -c; }
bells_before=$(bells)
check expect_key b "KEYS: 16 LAST: CHAR 98"
sleep 0.2
[ "$(bells)" -eq $((bells_before + 1)) ] || check e2e_fail "bell rung $(($(bells) - bells_before)) times, want 1"
[ "$(e2e_format '#{cursor_flag}')" = 0 ] || check e2e_fail "cursor shown while the screen hides it"
check expect_key c "KEYS: 17 LAST: CHAR 99"
[ "$(e2e_format '#{cursor_flag} #{cursor_y} #{cursor_x}')" = "1 11 40" ] ||
    check e2e_fail "cursor is '$(e2e_format '#{cursor_flag} #{cursor_y} #{cursor_x}')', want shown at row 12 column 41"
rm -f "$E2E_PIPE"; unset E2E_PIPE

echo "--- a terminal too small, then big enough again"
e2e_resize 70 20
check e2e_wait_for "this one is 70 x 20." 5
e2e_resize 80 25
check e2e_wait_for "TERMINAL DEMO" 5
check expect_row 3 "┌────────────────────────────┐"
check expect_key F3 "KEYS: 18 LAST: F3"

echo "--- F10 ends the program and gives the terminal back"
e2e_keys F10
check terminal_is_restored 0
e2e_cleanup
rm -f "$pidfile"

for signal in TERM QUIT SEGV; do
    echo "--- SIG$signal gives the terminal back"
    start_demo || exit 1
    kill "-$signal" "$(cat "$pidfile")"
    case $signal in TERM) want=143 ;; QUIT) want=131 ;; SEGV) want=139 ;; esac
    check terminal_is_restored "$want"
    e2e_cleanup
    rm -f "$pidfile"
done

if [ "$failures" -eq 0 ]; then echo "tty backend e2e: all checks passed"; else echo "tty backend e2e: $failures failed"; fi
exit $((failures > 0))
