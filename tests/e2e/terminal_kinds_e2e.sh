#!/usr/bin/env bash
# indexcon on terminals other than a colour terminal: one that cannot place
# the cursor (TERM=dumb, a printing terminal) is refused with a message and
# status 2 before anything is drawn; NO_COLOR draws the console without
# colours (bright text bold, light backgrounds reversed), an empty NO_COLOR
# does not.
# Usage: terminal_kinds_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"

work="$(mktemp -d)"
cd "$work" || exit 1

# Any colour: SGR 30-37, 40-47, 90-97, 100-107 or a 256-colour/RGB form.
colour_sgr=$'\e\\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38;|48;)'

refused() {  # TERM value, what the message says
    e2e_start sh -c 'TERM="$1" "$2" --sim-socket=off; echo "indexcon ended $?"; exec sleep 600' sh "$1" "$indexcon"
    e2e_wait_for "indexcon ended" || { e2e_cleanup; return 1; }
    local screen
    screen="$(e2e_screen)"
    e2e_cleanup
    grep -q "indexcon ended 2" <<<"$screen" || { echo "e2e FAIL: TERM=$1 did not end with status 2: $screen" >&2; return 1; }
    grep -qF "$2" <<<"$screen" || { echo "e2e FAIL: TERM=$1 is not told '$2': $screen" >&2; return 1; }
    ! grep -q "MAIN MODE\|KORVELL" <<<"$screen" || { echo "e2e FAIL: TERM=$1 drew the console: $screen" >&2; return 1; }
}
check refused dumb 'the terminal "dumb" cannot move the cursor'
check refused no-such-terminal 'unknown terminal type "no-such-terminal"'

monochrome() {  # NO_COLOR value, "colour" or "no colour" expected
    e2e_start env NO_COLOR="$1" "$indexcon" --sim-socket=off
    e2e_wait_for_main_screen || { e2e_cleanup; return 1; }
    local escapes banner status=0
    escapes="$(e2e_screen_escapes)"
    if [ "$2" = "no colour" ]; then
        ! grep -qE "$colour_sgr" <<<"$escapes" ||
            { echo "e2e FAIL: NO_COLOR='$1' still draws colours: $(grep -E "$colour_sgr" <<<"$escapes" | head -n 2 | cat -v)" >&2; status=1; }
        # The banner's light blue background is reversed, its white text bold.
        banner="$(sed -n 1p <<<"$escapes")"
        [[ "$banner" == *$'\e[7m'* && "$banner" == *$'\e[1mKORVELL'* ]] ||
            { echo "e2e FAIL: NO_COLOR='$1': the banner is not bold reverse: $(sed -n 1p <<<"$escapes" | cat -v)" >&2; status=1; }
    else
        grep -q $'\e\\[104m' <<<"$(sed -n 1p <<<"$escapes")" ||
            { echo "e2e FAIL: NO_COLOR='$1' lost the banner's colour: $(sed -n 1p <<<"$escapes" | cat -v)" >&2; status=1; }
    fi
    e2e_keys F9
    e2e_wait_exit 10 || status=1
    e2e_cleanup
    return "$status"
}
check monochrome 1 "no colour"
check monochrome "" "colour"
e2e_finish "terminal kinds e2e" "$work"
