#!/usr/bin/env bash
# The real indexcon in a terminal, fed a burst of random keys (every key of
# the console but F9 and F10, which end it): it must stay alive and show no
# fault, come back to main mode with Esc, Enter and F6, end with F9 on a
# cleared screen (standard error, kept apart, at most says where the program
# typed is kept) (exit status 0 where tmux tells it), and leave nothing in
# its working directory but program files.
# Usage: random_keys_e2e.sh path/to/indexcon   (E2E_SEED=N replays a run)
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

# A fixed seed by default, so the test command gives the same keys run after
# run; E2E_SEED=N tries another stream.
seed="${E2E_SEED:-12345}"
echo "random keys e2e: seed $seed"
RANDOM=$seed
keys=(F1 F2 F3 F4 F5 F6 F7 F8 Escape Enter Enter Enter Up Down PPage NPage BSpace
      A B D F G H I J L M N O P Q S U W X Z + - 0 1 2 3 4 5 6 7 8 9 . , '"' ' ' Y)

work="$(mktemp -d)"
errors="$(mktemp)"
e2e_on_exit 'rm -rf "$work" "$errors"'
cd "$work" || exit 1
# Standard error apart from the screen: at the end it may say where the
# program typed (and never saved) is kept, and nothing else.
e2e_start sh -c 'exec "$0" 2>"$1"' "$indexcon" "$errors"
e2e_wait_for_main_screen || exit 1

alive() {
    e2e_running || { e2e_fail "indexcon ended after key $1 (seed $seed)"; return 1; }
    if e2e_screen | grep -qF "ERROR"; then e2e_fail "the fault handler spoke after key $1 (seed $seed)"; return 1; fi
}

# Three keys a write, a quick typist's burst (the keyboard buffer holds 15).
# An Esc ends its write and is followed by more than the escape delay, so
# that the next key cannot join it in a sequence.
burst=()
for ((i = 1; i <= 600; i++)); do
    key="${keys[RANDOM % ${#keys[@]}]}"
    burst+=("$key")
    if [ "${#burst[@]}" -eq 3 ] || [ "$key" = Escape ] || [ "$i" -eq 600 ]; then
        e2e_keys "${burst[@]}"
        burst=()
        if [ "$key" = Escape ]; then sleep 0.03; else sleep 0.005; fi
    fi
    if ((i % 50 == 0)); then alive "$i" || exit 1; fi
done

# Back to main mode: Esc stops a run and leaves a mode, Enter answers a
# question with nothing, "A" answers the one question that takes no empty
# answer (terminal mode's axis select), F6 leaves the option menu.
for ((try = 1; try <= 30; try++)); do
    [[ "$(e2e_row 17)" == "MAIN MODE"* ]] && break
    # Esc and a key straight after it read as Alt with that key: a pause
    # between them lets the Esc stand alone.
    if ((try % 3 == 0)); then e2e_type "A"; else e2e_keys Escape; fi
    sleep 0.1; e2e_keys Enter; sleep 0.3
    [[ "$(e2e_row 17)" == "OPTION MENU"* ]] && { e2e_keys F6; sleep 0.3; }
done
e2e_wait_for "MAIN MODE" 5 || { echo "not back in main mode (seed $seed)" >&2; exit 1; }
alive "the last" || exit 1

e2e_keys F9
e2e_wait_exit 10 || exit 1
# tmux does not always tell the status of a pane that has ended (neither in
# its format nor in its "Pane is dead (status N, ...)" line); when it does,
# the status must be 0. Either way the console ended by clearing its
# screen, not through its fault handler.
[ -n "$E2E_EXIT_STATUS" ] ||
    E2E_EXIT_STATUS="$(e2e_screen | sed -n 's/^Pane is dead (status \([0-9]*\).*/\1/p')"
if [ -n "$E2E_EXIT_STATUS" ] && [ "$E2E_EXIT_STATUS" != 0 ]; then
    e2e_fail "exit status $E2E_EXIT_STATUS (seed $seed)"; exit 1
fi
if e2e_screen | grep -v '^Pane is dead' | grep -q '[^[:space:]]'; then
    e2e_fail "the screen is not cleared at the end (seed $seed)"; exit 1
fi
if grep -v '^indexcon: the program in memory, not saved, is kept in .*/indexcon/unsaved.TX6$' "$errors" | grep -q .; then
    e2e_fail "standard error: $(cat "$errors") (seed $seed)"; exit 1
fi
strays="$(find . -mindepth 1 ! -iname '*.TX6' -print)"
[ -z "$strays" ] || { echo "left in the working directory: $strays (seed $seed)" >&2; exit 1; }
echo "random keys e2e: 600 keys, $(find . -iname '*.TX6' | wc -l) program files saved"
