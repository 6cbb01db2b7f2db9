#!/usr/bin/env bash
# indexcon-panel in tmux beside the console, as a bench user runs them: the
# panel waits for a console and says so; it shows the position after a move
# in big digits; its keys 1 to 6 switch the inputs the console reads; with
# nothing changing neither program wakes; at 120x40 it shows more of the
# command log and it follows every resize; q ends it; a console that ends
# sends it back to waiting; s shows the scope, which draws the moves and
# at rest does not wake. A bench machine's inputs are named and keys force
# and release them. Servers that are no console of the user's: one
# of another user is refused and sent nothing, one that never ends a line
# is closed without the panel's memory growing.
# Usage: panel_e2e.sh path/to/indexcon (indexcon-panel lies beside it)
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
panel="$(dirname "$indexcon")/indexcon-panel"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../scripts/proc-stats.sh"

work="$(mktemp -d)"
cd "$work" || exit 1
sock="$work/sim.sock"

# An option the panel does not have is named as the console names one, with
# status 2 and a control byte in it shown, not acted on.
refused_as_unknown() {  # argument, expected message
    local out status
    out="$("$panel" "$1" 2>&1 >/dev/null)"
    status=$?
    [ "$status" -eq 2 ] && [ "$(head -n 1 <<<"$out")" = "$2" ] ||
        { echo "e2e FAIL: indexcon-panel $1 gave $status: $out" >&2; return 1; }
}
check refused_as_unknown --frob "indexcon-panel: unknown option --frob"
check refused_as_unknown $'--fr\x1bob' 'indexcon-panel: unknown option --fr\x1bob'

# Servers that are no console of the user's, tried beside the console's
# part below (e2e_case), on a tmux server of their own.
servers_of_no_console() {
    # What the panel holds at rest, waiting for a console, is the yardstick for
    # the flood below (a sanitizer build starts several megabytes larger).
    e2e_start "$panel" --socket="$work/nobody.sock"
    check e2e_wait_for "WAITING FOR A CONSOLE"
    rest_kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$(e2e_pid)/status")"

    # A server of another user (nobody) at the path: it would show a made-up
    # card and read the keys. The panel refuses it, shows no card, sends nothing.
    if [ "$(id -u)" -eq 0 ]; then
        chmod 711 "$work"
        mkdir -m 777 "$work/other"
        echo '{"type":"state","time":1,"axes":[{"name":"A","fitted":true,"position":666666}],"inputs":"000000","outputs":"000000"}' > "$work/other/state.json"
        (cd "$work/other" && exec setpriv --reuid=65534 --regid=65534 --clear-groups socat \
            UNIX-LISTEN:sim.sock,fork,mode=777 SYSTEM:'cat state.json; cat >> received' 2>/dev/null) &
        other_pid=$!
        e2e_tmux new-session -d -s other -x 80 -y 25 \
            "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$work/other/sim.sock")"
        other_screen() { e2e_tmux capture-pane -p -t other; }
        deadline=$((SECONDS + 10))
        until other_screen | grep -qF "another user's process" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
        other_screen | grep -qF "is served by another user's process" || { echo "e2e FAIL: another user's server is not refused:" >&2; other_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
        other_screen | grep -qF "WAITING FOR A CONSOLE" || { echo "e2e FAIL: the panel shows another user's card" >&2; failures=$((failures + 1)); }
        e2e_tmux send-keys -t other 1 6
        sleep 1.2
        [ ! -s "$work/other/received" ] || { echo "e2e FAIL: another user's server was sent: $(cat "$work/other/received")" >&2; failures=$((failures + 1)); }
        e2e_tmux kill-session -t other
        kill "$other_pid" 2>/dev/null
    else
        echo "panel e2e: not root, another user's server is not tried"
    fi

    # A listener whose queue is full (a backlog of 0, filled by connections
    # it never accepts), of another user where the test can be one: the
    # panel says who holds the path and q ends it; a console told to serve
    # the path starts, says who holds it, and F9 ends it.
    mkdir -m 777 "$work/full"
    full_sock="$work/full/sim.sock"
    as_other=()
    [ "$(id -u)" -eq 0 ] && as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${as_other[@]}" perl -MSocket -MFcntl -e '
        my ($path, $ready) = @ARGV;
        socket(my $l, PF_UNIX, SOCK_STREAM, 0) or die; bind($l, pack_sockaddr_un($path)) or die;
        listen($l, 0) or die; my @held;
        for (1 .. 64) { socket(my $c, PF_UNIX, SOCK_STREAM, 0); fcntl($c, F_SETFL, O_NONBLOCK);
                        last unless connect($c, pack_sockaddr_un($path)); push @held, $c; }
        open(my $r, ">", $ready) or die; close $r; sleep 60;' "$full_sock" "$work/full/ready" &
    full_pid=$!
    deadline=$((SECONDS + 10))
    until [ -e "$work/full/ready" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    holder="a running console (its queue is full)" holder_start="a running console"
    [ ${#as_other[@]} -gt 0 ] && holder="another user's process (its queue is full)" holder_start="another user's process"
    # Whether the program in a tmux session has ended (its pane stays).
    ended() { [ "$(e2e_tmux display-message -p -t "$1" '#{pane_dead}' 2>/dev/null)" = 1 ]; }
    e2e_tmux new-session -d -s full -x 80 -y 25 \
        "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$full_sock")"
    full_screen() { e2e_tmux capture-pane -p -t full 2>/dev/null; }
    deadline=$((SECONDS + 10))
    until full_screen | grep -qF "$holder_start" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    full_screen | grep -qF "is served but takes no connection" && full_screen | grep -qF "$holder_start" ||
        { echo "e2e FAIL: the panel beside a full queue:" >&2; full_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
    ! full_screen | grep -qF "No console serves" || { echo "e2e FAIL: the panel says no console serves a held path" >&2; failures=$((failures + 1)); }
    e2e_tmux send-keys -t full q
    deadline=$((SECONDS + 5))
    until ended full || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    ended full || { echo "e2e FAIL: q did not end the panel beside a full queue" >&2; failures=$((failures + 1)); }
    e2e_tmux kill-session -t full
    e2e_tmux new-session -d -s fullconsole -x 80 -y 25 \
        "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_STATE_HOME=$(e2e_quote "$work/full/state") $(e2e_quote "$indexcon" --sim-socket="$full_sock") 2>$(e2e_quote "$work/full/console.err")"
    console_screen() { e2e_tmux capture-pane -p -t fullconsole 2>/dev/null; }
    deadline=$((SECONDS + 10))
    until console_screen | grep -qF "MAIN MODE" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    console_screen | grep -qF "MAIN MODE" || { echo "e2e FAIL: the console beside a full queue:" >&2; console_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
    title_holder="live link held by another console"
    [ ${#as_other[@]} -gt 0 ] && title_holder="live link held by another user"
    title="$(e2e_tmux display-message -p -t fullconsole '#{pane_title}')"
    [[ "$title" == *"$title_holder" ]] || { echo "e2e FAIL: the console's title beside a full queue: $title" >&2; failures=$((failures + 1)); }
    e2e_tmux send-keys -t fullconsole F9
    deadline=$((SECONDS + 5))
    until ended fullconsole || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    ended fullconsole || { echo "e2e FAIL: F9 did not end the console beside a full queue" >&2; failures=$((failures + 1)); }
    e2e_tmux kill-session -t fullconsole
    grep -qF "is served by $holder; it is left alone" "$work/full/console.err" ||
        { echo "e2e FAIL: the console said '$(cat "$work/full/console.err")'" >&2; failures=$((failures + 1)); }
    kill "$full_pid" 2>/dev/null

    # A server that sends megabytes with no line end: the panel closes the link
    # and says why, and its memory does not grow with what was sent.
    socat UNIX-LISTEN:"$work/flood.sock",fork \
        SYSTEM:'head -c 12000000 /dev/zero | tr "\\0" x; sleep 5' 2>/dev/null &
    flood_pid=$!
    e2e_tmux new-session -d -s flood -x 80 -y 25 \
        "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$work/flood.sock")"
    flood_screen() { e2e_tmux capture-pane -p -t flood; }
    deadline=$((SECONDS + 10))
    until flood_screen | grep -qF "longer than 4096 bytes" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    flood_screen | grep -qF "the server sent a line longer than 4096 bytes" || { echo "e2e FAIL: the flooding server is not closed:" >&2; flood_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
    sleep 1.5  # the panel tries again, twice, and is flooded again each time
    flood_panel="$(e2e_tmux display-message -p -t flood '#{pane_pid}')"
    peak_kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$flood_panel/status")"
    echo "panel's peak memory beside a flooding server: $peak_kb kB, at rest $rest_kb kB"
    [ "$((peak_kb - rest_kb))" -lt 7000 ] || { echo "e2e FAIL: the panel grew to $peak_kb kB from $rest_kb kB" >&2; failures=$((failures + 1)); }
    e2e_tmux kill-session -t flood
    kill "$flood_pid" 2>/dev/null
}
e2e_case servers servers_of_no_console

e2e_start "$indexcon" --sim-socket="$sock"
e2e_tmux new-session -d -s panel -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$sock")"
panel_row() { e2e_panel_screen | sed -n "${1}p"; }

# The panel runs before the console's start-up is over: it waits, then
# connects by itself.
check e2e_wait_for_main_screen
check e2e_panel_wait_for "LIVE"
check e2e_panel_wait_for "COMMANDS TO A"
panel_pid="$(e2e_tmux display-message -p -t panel '#{pane_pid}')"
console_pid="$(e2e_pid)"

# A move of 400 steps in terminal mode: the panel shows 400 in big digits
# (rows 4 to 6 of axis A's box) and the G in axis A's log.
check e2e_enter_terminal_mode
e2e_type "g"
check e2e_wait_for "POS:         400"
check e2e_panel_wait_for "█ █ █▀█ █▀█"
[[ "$(panel_row 5)" == *"▀▀█ █ █ █ █ │"* ]] || { echo "e2e FAIL: row 5 of the panel: $(panel_row 5)" >&2; failures=$((failures + 1)); }
[[ "$(panel_row 6)" == *"  █ █▄█ █▄█ │"* ]] || { echo "e2e FAIL: row 6 of the panel: $(panel_row 6)" >&2; failures=$((failures + 1)); }
check e2e_panel_wait_for "· MOVING"
[[ "$(e2e_panel_screen | grep -cE '^ G( |$)')" -ge 1 ]] || { echo "e2e FAIL: no G in axis A's log" >&2; failures=$((failures + 1)); }

# Keys 3 and 6 on the panel switch I3 and I6 on; GET INPUTS reads them.
e2e_tmux send-keys -t panel 3 6
check e2e_panel_wait_for "[6]♦ [5]· [4]· [3]♦ [2]· [1]·"
e2e_type "i"
check e2e_wait_for "I6:1 I5:0 I4:0 I3:1 I2:0 I1:0"
e2e_keys Enter
check e2e_wait_gone "THE INPUTS READ"
e2e_tmux send-keys -t panel 3
check e2e_panel_wait_for "[6]♦ [5]· [4]· [3]· [2]· [1]·"
e2e_type "i"
check e2e_wait_for "I6:1 I5:0 I4:0 I3:0 I2:0 I1:0"
e2e_keys Enter
check e2e_wait_gone "THE INPUTS READ"

# Idle in terminal mode with the panel connected: over three seconds neither
# program wakes more than twice a second, nor uses CPU worth a tick.
sleep 0.5
console_wakeups="$(wakeups "$console_pid")"; panel_wakeups="$(wakeups "$panel_pid")"
console_cpu="$(cpu_ticks "$console_pid")"; panel_cpu="$(cpu_ticks "$panel_pid")"
sleep 3
for who in console panel; do
    pid_var="${who}_pid"; wake_var="${who}_wakeups"; cpu_var="${who}_cpu"
    woke=$(( $(wakeups "${!pid_var}") - ${!wake_var} ))
    ticks=$(( $(cpu_ticks "${!pid_var}") - ${!cpu_var} ))
    echo "idle 3 s with the panel connected: $who woke $woke times, used $ticks CPU ticks"
    [ "$woke" -le 6 ] || { echo "e2e FAIL: the $who woke $woke times in 3 s" >&2; failures=$((failures + 1)); }
    [ "$ticks" -le 1 ] || { echo "e2e FAIL: the $who used $ticks ticks in 3 s" >&2; failures=$((failures + 1)); }
done

# The panel takes the room a larger terminal gives and follows each resize.
# Three more moves make axis A's log longer than 80x25 shows (13 rows),
# however many of the start-up's commands came before the panel connected;
# each is typed once the card has ended the one before (the panel shows
# where it stopped: row 5 of the big digits of 800, 1200, then 1600).
# The digits and axis A's dark MOVING lamp are read from one capture: 600
# passing by shows the same row 5 as 800, and axis B's lamp is dark anyway.
a_at_rest_showing() {  # row 5 of axis A's digits; the capture on standard input
    local screen
    screen="$(cat)"
    [[ "$(sed -n 5p <<<"$screen")" == *"$1"*"│"*"│" && "$(sed -n 7p <<<"$screen")" == "│ · MOVING"* ]]
}
for digits in "█▀█ █ █ █ █ │" " █  █▀▀ █ █ █ █ │" " █  █▀█ █ █ █ █ │"; do
    e2e_type "g"
    check e2e_panel_wait_until "axis A at rest showing \"$digits\"" a_at_rest_showing "$digits"
done
log_lines() {  # rows: the commands shown in axis A's column
    e2e_panel_screen | sed -n "12,$(($1 - 1))p" | grep -c '^ [^ ]'
}
small_log="$(log_lines 25)"
[ "$small_log" -eq 13 ] || { echo "e2e FAIL: 13 log rows at 80x25, not $small_log" >&2; failures=$((failures + 1)); }
e2e_tmux resize-window -t panel -x 120 -y 40
check e2e_panel_wait_for "COMMANDS TO A                                               COMMANDS TO B"
large_log="$(log_lines 40)"
echo "commands shown in axis A's log: $small_log at 80x25, $large_log at 120x40"
[ "$large_log" -gt "$small_log" ] || { echo "e2e FAIL: no more log rows at 120x40 ($large_log)" >&2; e2e_panel_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
[[ "$(panel_row 40)" == *"KEYS 1-6 SWITCH INPUTS"* ]] || { echo "e2e FAIL: no help line on row 40: $(panel_row 40)" >&2; failures=$((failures + 1)); }
[[ "$(panel_row 2)" == *"┐┌─ AXIS B ─"*"─┐" ]] || { echo "e2e FAIL: the axes do not share 120 columns: $(panel_row 2)" >&2; failures=$((failures + 1)); }
e2e_tmux resize-window -t panel -x 60 -y 20
check e2e_panel_wait_for "indexcon-panel needs a terminal of at least 80 x 25"
e2e_tmux resize-window -t panel -x 80 -y 25
check e2e_panel_wait_for "COMMANDS TO A                           COMMANDS TO B"
[ "$(log_lines 25)" -eq 13 ] || { echo "e2e FAIL: back at 80x25 the log has $(log_lines 25) rows" >&2; failures=$((failures + 1)); }

# The scope: s switches to it; it draws axis A's climb to 1600 over the
# last 10 s (+ makes it 20 s); a move goes on drawing it; at rest it wakes
# no more than the card view; s switches back.
e2e_tmux send-keys -t panel s
check e2e_panel_wait_for "SCOPE   LAST 10 s OF CARD TIME"
check e2e_panel_wait_for "S OR TAB PANEL"
[[ "$(panel_row 3)" == " A          1600"*[▀█] ]] || { echo "e2e FAIL: no position trace ending at 1600 on row 3: $(panel_row 3)" >&2; failures=$((failures + 1)); }
[[ "$(panel_row 24)" == *"-10 s"*"-5 s"*"0 s" ]] || { echo "e2e FAIL: the time scale: $(panel_row 24)" >&2; failures=$((failures + 1)); }
e2e_tmux send-keys -t panel +
check e2e_panel_wait_for "SCOPE   LAST 20 s OF CARD TIME"
e2e_type "g"
check e2e_panel_wait_for " A          2000"
sleep 0.5
panel_wakeups="$(wakeups "$panel_pid")"; panel_cpu="$(cpu_ticks "$panel_pid")"
sleep 3
woke=$(( $(wakeups "$panel_pid") - panel_wakeups )); ticks=$(( $(cpu_ticks "$panel_pid") - panel_cpu ))
echo "idle 3 s in the scope: the panel woke $woke times, used $ticks CPU ticks"
[ "$woke" -le 6 ] && [ "$ticks" -le 1 ] || { echo "e2e FAIL: the scope at rest woke $woke times, $ticks ticks" >&2; failures=$((failures + 1)); }
e2e_tmux send-keys -t panel s
check e2e_panel_wait_for "COMMANDS TO A"

# The console ends: the panel waits again; q ends the panel.
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10
check e2e_panel_wait_for "WAITING FOR A CONSOLE"
# The next console starts with empty logs: none of the last one's moves (G)
# and no error of its is shown.
e2e_tmux new-session -d -s console2 -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$indexcon" --sim-socket="$sock")"
check e2e_panel_wait_for "LIVE"
check e2e_panel_wait_for "COMMANDS TO A"
sleep 0.5
[ "$(e2e_panel_screen | sed -n '12,24p' | grep -cE '^ G( |$)')" -eq 0 ] || { echo "e2e FAIL: the new console's log shows the last one's moves:" >&2; e2e_panel_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
e2e_tmux send-keys -t console2 F9
check e2e_panel_wait_for "WAITING FOR A CONSOLE"
e2e_tmux send-keys -t panel q
deadline=$((SECONDS + 10))
# The panel ends; tmux does not always learn the status of a pane that has
# ended, and when it does the status must be 0.
until [ "$(e2e_tmux display-message -p -t panel '#{pane_dead}')" = 1 ] || [ "$SECONDS" -ge "$deadline" ]; do
    sleep 0.05
done
sleep 0.2
ended="$(e2e_tmux display-message -p -t panel '#{pane_dead} #{pane_dead_status}')"
[ "$ended" = "1 0" ] || [ "$ended" = "1 " ] || {
    echo "e2e FAIL: q did not end the panel with status 0 (dead, status: $ended)" >&2
    e2e_panel_screen | sed 's/^/|/' >&2
    failures=$((failures + 1))
}

# A bench machine's inputs, from a stand-in server that answers the
# requests as a console does: the panel names the wired inputs and their
# kinds; 1 forces wired I1 and a second 1 gives it back; 4 (by hand)
# switches I4. The server also tells of a byte the card ignored.
cat > "$work/machine_server.sh" <<'SERVER'
state() {
    printf '{"type":"state","time":%s,"axes":[{"name":"A","fitted":true,"position":0},{"name":"B","fitted":false}],"inputs":"%s","outputs":"000000","wired":"000011","forced":"%s"}\n' "$@"
}
state 1 000000 000000
echo '{"type":"machine","inputs":[{"number":1,"name":"CAM A","kind":"position"},{"number":2,"name":"CLAMP CLOSED","kind":"output"}]}'
echo '{"type":"command","time":1.2,"axis":"A","letter":"G","operands":[],"text":"G"}'
echo '{"type":"ignored","axis":"A","byte":72,"time":1.5}'
while IFS= read -r line; do
    echo "$line" >> requests
    case "$line" in
        *'"input":1,"active":true'*) state 2 000001 000001 ;;
        *'"input":1,"force":false'*) state 3 000000 000000 ;;
        *'"input":4,"active":true'*) state 4 001000 000000 ;;
    esac
done
SERVER
(cd "$work" && exec socat UNIX-LISTEN:machine.sock SYSTEM:'bash machine_server.sh' 2>/dev/null) &
machine_pid=$!
e2e_tmux new-session -d -s machine -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$work/machine.sock")"
machine_screen() { e2e_tmux capture-pane -p -t machine; }
machine_wait_for() {  # text
    local deadline=$((SECONDS + 10))
    until machine_screen | grep -qF -- "$1"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "e2e FAIL: the panel of the machine does not show \"$1\":" >&2
            machine_screen | sed 's/^/|/' >&2
            failures=$((failures + 1))
            return 1
        fi
        sleep 0.05
    done
}
machine_wait_for "I1 · CAM A        POSITION"
machine_wait_for "I2 · CLAMP CLOSED OUTPUT"
machine_wait_for "I4 · by hand"
machine_wait_for "COMMANDS TO A"
# A byte the card ignored stands in axis A's log after the G, in light red.
machine_wait_for " ignored H (72)"
[ "$(machine_screen | sed -n '15,16p' | cut -c1-16)" = " G
 ignored H (72)" ] || { echo "e2e FAIL: axis A's log:" >&2; machine_screen | sed 's/^/|/' >&2; failures=$((failures + 1)); }
e2e_tmux capture-pane -e -p -t machine | grep -qF $'\e[91mignored H (72)' || { echo "e2e FAIL: the ignored byte is not in light red" >&2; failures=$((failures + 1)); }
e2e_tmux send-keys -t machine 1
machine_wait_for "I1 ♦ CAM A        POSITION FORCED"
e2e_tmux send-keys -t machine 1
machine_wait_for "I1 · CAM A        POSITION  "
e2e_tmux send-keys -t machine 4
machine_wait_for "I4 ♦ by hand"
expected_requests='{"input":1,"active":true}
{"input":1,"force":false}
{"input":4,"active":true}'
[ "$(cat "$work/requests" 2>/dev/null)" = "$expected_requests" ] || { echo "e2e FAIL: the machine's server was sent: $(cat "$work/requests" 2>/dev/null)" >&2; failures=$((failures + 1)); }
e2e_tmux kill-session -t machine
kill "$machine_pid" 2>/dev/null

# The same with a console on a bench machine: the card itself takes the
# force and the release, and says so in its state.
cat > "$work/bench.toml" <<'BENCH'
[[input]]
number = 1
name = "CAM A"
kind = "position"
axis = "A"
from = 1000
to = 1100
BENCH
e2e_tmux new-session -d -s benchcon -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$indexcon" --sim-socket="$work/bench.sock" --sim-machine="$work/bench.toml")"
e2e_tmux new-session -d -s machine -x 80 -y 25 \
    "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $(e2e_quote "$panel" --socket="$work/bench.sock")"
machine_wait_for "I1 · CAM A        POSITION"
machine_wait_for "I2 · by hand"
e2e_tmux send-keys -t machine 1
machine_wait_for "I1 ♦ CAM A        POSITION FORCED"
e2e_tmux send-keys -t machine 1
machine_wait_for "I1 · CAM A        POSITION  "
e2e_tmux kill-session -t machine
e2e_tmux send-keys -t benchcon F9

e2e_collect
e2e_finish "panel e2e" "$work"
