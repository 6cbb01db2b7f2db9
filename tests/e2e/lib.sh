#!/usr/bin/env bash
# End-to-end test helpers: run a program in a detached tmux session of
# exactly 80x25 (TERM=tmux-256color, UTF-8 locale) on a private tmux server,
# type keys at it and read its screen as an operator would.
#
# Usage (in a bash test script):
#   source tests/e2e/lib.sh
#   e2e_start ./program args...         # starts it; cleanup happens on exit
#   e2e_wait_for "MAIN MODE" || exit 1  # fails with the screen dumped
#   e2e_keys F1 Up Escape Enter         # tmux key names
#   e2e_type "hello"                    # literal text
#   e2e_screen; e2e_screen_escapes; e2e_row 17
#   e2e_wait_exit 5 && echo "status $E2E_EXIT_STATUS"
#
# Settings: E2E_TIMEOUT (seconds, default 10) for the waits; E2E_PIPE (a file)
# to record every byte the program writes to its terminal from its start.

E2E_SOCKET="${E2E_SOCKET:-e2e-$$-$RANDOM}"
E2E_SESSION="e2e"
E2E_TIMEOUT="${E2E_TIMEOUT:-10}"
E2E_DIR=""
E2E_EXIT_STATUS=""

e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"; }

# Quotes each argument for the shell tmux runs the command in.
e2e_quote() {
    local out="" arg
    for arg in "$@"; do out+=" $(printf '%q' "$arg")"; done
    printf '%s' "${out# }"
}

# Starts the command. The pane stays after the program ends so that its exit
# status and last screen can be read. The program runs as the pane's own
# process (exec), so e2e_pid is its pid.
e2e_start() {
    E2E_DIR="$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")"
    trap e2e_cleanup EXIT
    cat > "$E2E_DIR/tmux.conf" <<'CONF'
set -g status off
set -g default-terminal tmux-256color
set -g escape-time 0
set -g remain-on-exit on
set -g history-limit 0
set -g allow-rename on
CONF
    local command
    # XDG_RUNTIME_DIR of the test's own: the simulated card's live link makes
    # its default socket there, so consoles of tests run side by side do not
    # meet at one socket (the second would note it on its screen).
    # XDG_STATE_HOME likewise (E2E_STATE_HOME, or one of the test's own): a
    # program that no file holds is kept there when the console ends.
    command="exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$(printf '%q' "$E2E_DIR") XDG_STATE_HOME=$(printf '%q' "${E2E_STATE_HOME:-$E2E_DIR/state}") $(e2e_quote "$@")"
    if [ -n "${E2E_PIPE:-}" ]; then
        # Held until the pipe is in place, so the first paint is recorded too.
        : > "$E2E_PIPE"
        command="tmux -L $E2E_SOCKET wait-for e2e-go; $command"
    fi
    e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 "$command" || return 1
    if [ -n "${E2E_PIPE:-}" ]; then
        e2e_tmux pipe-pane -o -t "$E2E_SESSION" "cat >> $(printf '%q' "$E2E_PIPE")"
        e2e_tmux wait-for -S e2e-go
    fi
}

e2e_pid() { e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}'; }
# A tmux format of the pane, e.g. e2e_format '#{cursor_flag}'.
e2e_format() { e2e_tmux display-message -p -t "$E2E_SESSION" "$1"; }

# Keys by tmux name (F1..F12, Up, Down, Left, Right, PPage, NPage, Home, End,
# IC, DC, Escape, Enter, Tab, BSpace, C-c) or single characters.
e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
# Text typed as it stands.
e2e_type() { e2e_tmux send-keys -t "$E2E_SESSION" -l -- "$1"; }

# The 25 rows as plain text, and with colour and attribute escapes.
e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION"; }
e2e_screen_escapes() { e2e_tmux capture-pane -p -e -t "$E2E_SESSION"; }
# Row N (from 1) as plain text.
e2e_row() { e2e_screen | sed -n "${1}p"; }

e2e_dump() {
    echo "----- screen (80x25) -----" >&2
    e2e_screen | sed "s/^/|/" >&2
    echo "--------------------------" >&2
}

# Waits until the text (a fixed string) appears on the screen; on time-out
# prints what the screen shows and fails.
e2e_wait_for() {
    local text="$1" timeout="${2:-$E2E_TIMEOUT}"
    local deadline=$((SECONDS + timeout))
    while :; do
        if e2e_screen | grep -qF -- "$text"; then return 0; fi
        if ! e2e_tmux has-session -t "$E2E_SESSION" 2>/dev/null; then
            echo "e2e: the tmux session is gone while waiting for \"$text\"" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "e2e: \"$text\" did not appear within ${timeout}s" >&2
            e2e_dump
            return 1
        fi
        sleep 0.05
    done
}

# Waits until the text is gone from the screen.
e2e_wait_gone() {
    local text="$1" timeout="${2:-$E2E_TIMEOUT}"
    local deadline=$((SECONDS + timeout))
    while e2e_screen | grep -qF -- "$text"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "e2e: \"$text\" still on the screen after ${timeout}s" >&2
            e2e_dump
            return 1
        fi
        sleep 0.05
    done
}

# Waits until the program has ended; its exit status (128 + signal for a
# program killed by a signal) is left in E2E_EXIT_STATUS.
e2e_wait_exit() {
    local timeout="${1:-$E2E_TIMEOUT}"
    local deadline=$((SECONDS + timeout))
    while [ "$(e2e_format '#{pane_dead}')" != 1 ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "e2e: the program did not end within ${timeout}s" >&2
            e2e_dump
            return 1
        fi
        sleep 0.05
    done
    local status signal tries=0
    # tmux marks the pane dead a moment before it has the exit status, and
    # now and then it never has it (the status is then left empty): a second
    # is all it needs when it comes.
    while status="$(e2e_format '#{pane_dead_status}')"; signal="$(e2e_format '#{pane_dead_signal}')"
          [ -z "$status" ] && [ -z "$signal" ] && [ "$((tries += 1))" -le 20 ]; do
        sleep 0.05
    done
    if [ -n "$signal" ] && [ "$signal" != 0 ]; then
        E2E_EXIT_STATUS=$((128 + signal))
    else
        E2E_EXIT_STATUS="$status"
    fi
}

e2e_running() { [ "$(e2e_format '#{pane_dead}' 2>/dev/null)" = 0 ]; }

# Resizes the pane's window (for too-small and repaint checks).
e2e_resize() { e2e_tmux resize-window -t "$E2E_SESSION" -x "$1" -y "$2"; }

# Background helpers a test starts beside the program (socat clients, fake
# servers) go in E2E_HELPERS and are ended with the program; `e2e_on_exit
# CMD` runs CMD (a shell string, read when the test ends) after them. Both
# belong to the shell that registered them: a case run by e2e_case, ending
# in its own subshell, leaves the script's helpers and exit work alone.
E2E_HELPERS=()
E2E_AT_EXIT=()
E2E_OWNER="$BASHPID"
trap e2e_cleanup EXIT
e2e_on_exit() { E2E_AT_EXIT+=("$1"); }
e2e_stop_helpers() {
    local pid
    for pid in "${E2E_HELPERS[@]}"; do kill "$pid" 2>/dev/null; done
    E2E_HELPERS=()
}

e2e_cleanup() {
    local owner=0 command
    [ "$BASHPID" = "$E2E_OWNER" ] && owner=1
    [ "$owner" -eq 1 ] && e2e_stop_helpers
    tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
    [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
    E2E_DIR=""
    if [ "$owner" -eq 1 ]; then
        for command in "${E2E_AT_EXIT[@]}"; do eval "$command"; done
        E2E_AT_EXIT=()
    fi
}

# The screen of a second session named "panel" on the test's tmux server
# (indexcon-panel beside the console), and a wait for a text on it.
e2e_panel_screen() { e2e_tmux capture-pane -p -t panel; }
# Waits until the command, given one capture of the panel on its standard
# input, succeeds; on time-out prints that capture and fails.
e2e_panel_wait_until() {  # what it waits for (for the message), command...
    local what="$1" deadline=$((SECONDS + E2E_TIMEOUT)) screen
    shift
    while :; do
        screen="$(e2e_panel_screen)"
        "$@" <<<"$screen" && return 0
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "e2e FAIL: the panel does not show $what:" >&2
            sed 's/^/|/' <<<"$screen" >&2
            return 1
        fi
        sleep 0.05
    done
}
e2e_panel_wait_for() {  # text [timeout in seconds, default E2E_TIMEOUT]
    E2E_TIMEOUT="${2:-$E2E_TIMEOUT}" e2e_panel_wait_until "\"$1\"" grep -qF -- "$1"
}

# Reports a failed check and the screen; returns 1.
e2e_fail() {
    echo "e2e FAIL: $*" >&2
    e2e_dump
    return 1
}

# --- checks shared by the test scripts ------------------------------------
# `check CMD...` runs a check and counts it in `failures` when it fails, so a
# script goes on and reports every failed check at its end.
failures=0
check() { if ! "$@"; then failures=$((failures + 1)); fi; }

expect_row() {  # row, expected text at its start
    local got
    got="$(e2e_row "$1")"
    [[ "$got" == "$2"* ]] || e2e_fail "row $1 is '$got', expected it to start with '$2'"
}

expect_escapes() {  # row, text with escapes that the row must hold
    local got
    got="$(e2e_screen_escapes | sed -n "${1}p")"
    [[ "$got" == *"$2"* ]] || e2e_fail "row $1 lacks $(cat -v <<<"$2"): $(cat -v <<<"$got")"
}

# Answers the question on the screen once it is there.
answer() {  # question text, answer
    e2e_wait_for "$1" || return 1
    e2e_type "$2"
    e2e_keys Enter
}

# Waits for the console's main screen after start-up, which resynchronises
# both axes of the card first (more than 2 s).
e2e_wait_for_main_screen() { E2E_TIMEOUT=20 e2e_wait_for "F1 - INSERT"; }

# From the main screen into terminal mode (F6, F1), at its command prompt.
e2e_enter_terminal_mode() {
    e2e_keys F6
    e2e_wait_for "OPTION MENU" || return 1
    e2e_keys F1
    e2e_wait_for "ENTER COMMAND CHOICE:"
}

# --- cases side by side ----------------------------------------------------
# `e2e_case NAME CMD...` runs a case in the background on a tmux server of
# its own, so that the cases' console start-ups overlap; `e2e_collect` waits
# for them, shows each one's output in the order they were started and
# counts each case with a failed check (or an early exit) in `failures`.
E2E_CASES=()
E2E_CASES_DIR=""
e2e_case() {  # name, command...
    [ -n "$E2E_CASES_DIR" ] || E2E_CASES_DIR="$(mktemp -d "${TMPDIR:-/tmp}/e2e-cases.XXXXXX")"
    ( E2E_SOCKET="$E2E_SOCKET-$1"; E2E_DIR=""; failures=0; "${@:2}"; exit "$failures" ) \
        >"$E2E_CASES_DIR/$1" 2>&1 &
    E2E_CASES+=("$!:$1")
}
e2e_collect() {
    local entry
    for entry in "${E2E_CASES[@]}"; do
        wait "${entry%%:*}" || failures=$((failures + 1))
        cat "$E2E_CASES_DIR/${entry#*:}"
    done
    E2E_CASES=()
    rm -rf "$E2E_CASES_DIR"
    E2E_CASES_DIR=""
}

# Removes the working directory given, reports the counted checks and exits:
# status 0 only when every check passed.
e2e_finish() {  # name, working directory
    [ -n "${2:-}" ] && rm -rf "$2"
    if [ "$failures" -ne 0 ]; then
        echo "$1: $failures check(s) failed" >&2
        exit 1
    fi
    echo "$1: all checks passed"
    exit 0
}
