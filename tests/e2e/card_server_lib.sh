#!/usr/bin/env bash
# What the card server's end-to-end tests share: the main paths walked with
# the same keys on every console, the screens noted on the way, and the
# comparisons of screens and traces with a console on its own simulated card.
# Source it after lib.sh; set `shots` to the folder a walk notes its screens in.

# The screen names a walk notes, in order.
CARD_WALK_SHOTS=(start edited host-run single-step download card-run terminal)

# A trace without its times: what reached the card, reads included.
trace_body() { awk '{ $1 = ""; print }' "$1"; }

# Notes the screen as it stands under NAME in folder $shots.
shot() { e2e_screen > "$shots/$1"; }

# The main paths, the same keys for every console: the editor, a host run,
# a single step, a download and a card-side run, terminal mode; then F9.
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

# The screens a walk noted in folder $1 against those in $2 (the local
# console's), each difference counted as a failure. $3 names the way for
# the messages.
compare_walks() {  # local shots, served shots, how it was served
    local name
    for name in "${CARD_WALK_SHOTS[@]}"; do
        diff -u "$1/$name" "$2/$name" > "$2/$name.diff" || {
            echo "e2e FAIL: the screen '$name' differs $3:" >&2
            cat "$2/$name.diff" >&2
            failures=$((failures + 1))
        }
    done
}

# The server's trace against the local console's, times aside.
compare_traces() {  # local trace, server's trace, how it was served
    [ -s "$1" ] || { echo "e2e FAIL: the local trace is empty" >&2; failures=$((failures + 1)); return; }
    if ! diff -q <(trace_body "$1") <(trace_body "$2") > /dev/null; then
        echo "e2e FAIL: the server's trace differs from the local console's $3:" >&2
        diff <(trace_body "$1") <(trace_body "$2") | head -20 >&2
        failures=$((failures + 1))
    fi
}

# A host program that loops long enough to be cut short: WAIT 0.2, INDEX
# 400, LOOP 1000 times; typed in from the main screen, which it returns to.
type_long_loop() {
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
}

# After the link was cut in mid-run: the console meets a card that does not
# answer, Esc and the stop key still work, F9 ends it and it says on
# standard error (left on its pane) that the card server was lost.
expect_lost_and_ending() {
    sleep 1
    check expect_link_lost_title
    e2e_keys F8 Escape
    check e2e_wait_for "MAIN MODE"
    e2e_keys F9
    check e2e_wait_exit 10
    check e2e_wait_for "indexcon: the card server was lost: the c"
}

# The console's title says, while it runs, that the card server was lost.
expect_link_lost_title() {
    local title
    title="$(e2e_format '#{pane_title}')"
    [[ "$title" == *" - card server lost" ]] || e2e_fail "the title is '$title'"
}
