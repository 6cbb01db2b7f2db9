#!/usr/bin/env bash
# indexcon.exe under Wine, what only the Windows build shows: --card=ports
# refused with the message and status 2 before the screen starts; a
# terminal-mode command reaching the card, in the trace with LF line ends;
# an interrupt from outside giving the console back; the cursor shown again
# after F9; the subcommands reading
# files whose names go beyond ASCII (and beyond the ANSI code page), and
# every file the programs write taking such a name as typed: simulate's
# --csv, --plot and --trace, the console's --trace and the program kept in
# %LOCALAPPDATA%; the subcommands' words shown on the console as typed.
# (Wine's console keeps an 80x25 window whatever the terminal's size, so the
# notice of a smaller window cannot be seen here.)
# Usage: wine_e2e.sh path/to/launcher (a program that runs indexcon.exe
# under Wine with its arguments)
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/launcher}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../e2e/lib.sh"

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

# --- every file written takes a name beyond ASCII as typed -----------------
# Names with characters of Latin-1 (ü), of no single-byte code page with the
# others (€, Ā) and of none but Unicode (日本), in a folder named so too.
wide="ü€Ā日本"
mkdir "$work/out $wide"
printf '"NUM","400","","",""\r\n"GO","","","",""\r\n"FNSH","","","",""\r\n' >"$work/out $wide/prög $wide.TX6"
# No gnuplot runs under Wine here: a stand-in draws the plot (it checks that
# the script holds its data and draws on standard output, naming no file),
# found through the PATH Wine adds WINEPATH to.
fake_gnuplot="$work/gnuplot/gnuplot.exe"
mkdir -p "$work/gnuplot"
i686-w64-mingw32-gcc -o "$fake_gnuplot" "$here/fake_gnuplot.c" ||
    { echo "e2e FAIL: the stand-in gnuplot did not build" >&2; failures=$((failures + 1)); }
# The Windows name of a Linux path: Wine's drive Z: is the root.
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# A failure of a check that has no screen to show.
say_fail() {
    echo "e2e FAIL: $*" >&2
    return 1
}
names_written() {
    local out="$work/out $wide" got
    got="$(cd "$out" && WINEPATH="$(windows_path "$work/gnuplot")" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
        "$indexcon" simulate "--csv=motion $wide.csv" "--plot=plot $wide.svg" "--trace=trace $wide.trc" \
        "prög $wide.TX6" 2>&1)" || { say_fail "simulate failed: $got"; return 1; }
    [ -s "$out/motion $wide.csv" ] && head -n 1 "$out/motion $wide.csv" | grep -q '^time,A_position' ||
        say_fail "no motion $wide.csv: $(ls "$out")" || return 1
    grep -q '<svg' "$out/plot $wide.svg" || say_fail "no plot $wide.svg: $(ls "$out")" || return 1
    grep -qE '^[0-9]+\.[0-9]{6} out 0x303 0x47$' "$out/trace $wide.trc" ||
        say_fail "no trace $wide.trc: $(ls "$out")" || return 1
    local left
    left="$(ls -A "$out" | grep -v -x -e "prög $wide.TX6" -e "motion $wide.csv" -e "plot $wide.svg" -e "trace $wide.trc")"
    [ -z "$left" ] || say_fail "simulate left $left" || return 1
    # The same names through a folder named beyond ASCII, absolute.
    got="$(LANG=C.UTF-8 LC_ALL=C.UTF-8 "$indexcon" simulate "--csv=$out/again $wide.csv" "$out/prög $wide.TX6" 2>&1)" ||
        say_fail "simulate with an absolute name failed: $got" || return 1
    cmp -s "$out/again $wide.csv" "$out/motion $wide.csv" || say_fail "again $wide.csv differs"
}
check names_written

# The console's trace and the program kept as it ends, in a state folder
# whose name goes beyond ASCII too. Wine sets LOCALAPPDATA itself whatever
# the Linux environment says, so the console is started by Wine's cmd, which
# sets it first: the launcher's indexcon.exe is run directly.
launcher_exe() {
    local line
    line="$(sed -n 's/^exec wine //p' "$indexcon")"
    eval "printf '%s' ${line% \"\$@\"}"
}
console_names_written() {
    local state="$work/state $wide" exe
    exe="$(windows_path "$(launcher_exe)")"
    [ "$exe" != Z: ] || { say_fail "no indexcon.exe in the launcher $indexcon"; return 1; }
    mkdir -p "$state"
    # cmd takes no quotes inside its command here: the names have no blank.
    e2e_start sh -c 'cd "$4" && wine cmd /c "set LOCALAPPDATA=$2& $1 --trace=$3"; echo "indexcon ended $?"; exec sleep 600' \
        sh "$exe" "$(windows_path "$state")" "console-$wide.trc" "$work/out $wide"
    e2e_wait_for_main_screen || return 1
    e2e_keys F2
    e2e_wait_for "ADD MODE" || return 1
    e2e_type "+"
    answer "COMMENTS?" "kept" || return 1
    e2e_wait_for "F1 - INSERT" || return 1
    e2e_keys Escape
    e2e_wait_for "MAIN MODE" || return 1
    e2e_keys F9
    e2e_wait_for "indexcon ended 0" 60 || return 1
    # Said on the console as typed, the terminal given back.
    e2e_screen | tr -d '\n' | grep -qF "is kept in $(windows_path "$state")\\indexcon\\unsaved.TX6" ||
        e2e_fail "the console did not name the kept file as typed" || return 1
    [ -s "$work/out $wide/console-$wide.trc" ] || e2e_fail "no console-$wide.trc: $(ls "$work/out $wide")" || return 1
    grep -q '"DIR+","","","kept",""' "$state/indexcon/unsaved.TX6" 2>/dev/null ||
        e2e_fail "the program was not kept in $state/indexcon: $(ls -R "$state")" || return 1
    [ "$(ls -A "$state/indexcon")" = unsaved.TX6 ] || e2e_fail "the state folder holds $(ls -A "$state/indexcon")"
}
check console_names_written
e2e_cleanup

# --- the subcommands' words on a console ---------------------------------------
# Standard output is Wine's console here (in tmux): the name must show as
# typed, not as the bytes of its UTF-8 in the console's code page.
printf '"HOME","2","","",""\r\n' >"$work/Ünï cødé 日本.TX6"
e2e_start sh -c 'cd "$2" && "$1" check "Ünï cødé 日本.TX6"; echo "check ended $?"; exec sleep 600' sh "$indexcon" "$work"
check e2e_wait_for "check ended 1" 60
check e2e_wait_for 'Ünï cødé 日本.TX6:1: HOME: param1 "2" is out of bounds (0 to 1)'
e2e_cleanup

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
