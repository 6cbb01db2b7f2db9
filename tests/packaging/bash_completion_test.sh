#!/usr/bin/env bash
# The bash completion of indexcon, as bash calls it when Tab is pressed: the
# subcommands, the console's and each subcommand's options, the values an
# option lists (given after a blank or after "="), program files for check,
# list and simulate, and any file for decode and for an option that takes one;
# names typed with a backslash or in quotes; indexcon-panel's options (the
# panel is found beside indexcon).
# Usage: bash_completion_test.sh COMPLETION_FILE INDEXCON
set -uo pipefail
completion="$(realpath "${1:?usage: $0 COMPLETION_FILE INDEXCON}")"
indexcon="$(realpath "${2:?usage: $0 COMPLETION_FILE INDEXCON}")"
failures=0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files/sub"
ln -s "$indexcon" "$work/bin/indexcon"
ln -s "$(dirname "$indexcon")/indexcon-panel" "$work/bin/indexcon-panel"
touch "$work/files/CYCLE.TX6" "$work/files/spin.tx6" "$work/files/card.log" "$work/files/MY PROG.TX6" \
      "$work/files/it's.TX6"
cd "$work/files" || exit 1
export PATH="$work/bin:$PATH"
# shellcheck source=/dev/null
source "$completion"

# What Tab offers at the end of LINE, as bash would ask for it: COMP_WORDS
# split with bash's word breaks (so "--card=" is three words).
offered() {  # line
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
    local spaced=${1//=/ = }
    read -ra COMP_WORDS <<<"$spaced"
    [[ "$1" == *[[:space:]=] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _indexcon
    printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//'
}

# Tab calls the completion for both programs.
for program in indexcon indexcon-panel; do
    [[ "$(complete -p "$program" 2>/dev/null)" == "complete -F _indexcon $program" ]] ||
        { echo "completion FAIL: no completion for $program" >&2; failures=$((failures + 1)); }
done

# line | what must be offered (all of it, in order) | what must not be
cases=(
    "indexcon |check decode list simulate|--card CYCLE.TX6"
    "indexcon --c|--card|--trace check"
    "indexcon --card |ports sim|check"
    "indexcon --card=|ports sim|--card"
    "indexcon --card=p|ports|sim"
    "indexcon --sim-axes=|A AB B none|"
    "indexcon --trace |CYCLE.TX6 card.log spin.tx6 sub|"
    "indexcon check |CYCLE.TX6 spin.tx6 sub|card.log"
    "indexcon check CYCLE.TX6 |CYCLE.TX6 spin.tx6 sub|card.log"
    "indexcon check --|--help --strict|--card --printer"
    "indexcon list --|--help --printer|--strict"
    "indexcon simulate --re|--report|--csv"
    "indexcon simulate --report |json text|"
    "indexcon simulate --on-card=|A B|AB"
    "indexcon simulate --csv |CYCLE.TX6 card.log spin.tx6 sub|"
    "indexcon simulate --until |"
    "indexcon decode |CYCLE.TX6 card.log spin.tx6 sub|"
    "indexcon decode --|--base --help|--strict"
    "indexcon-panel --|--help --socket --version|--card"
    "indexcon-panel --socket |CYCLE.TX6 card.log sub|"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r line wanted unwanted <<<"$entry"
    got="$(offered "$line")"
    if [ -z "$wanted" ] && [ -z "$unwanted" ]; then
        [ -z "$got" ] || { echo "completion FAIL: '$line' offers '$got', expected nothing" >&2; failures=$((failures + 1)); }
        continue
    fi
    for word in $wanted; do
        grep -qw -- "$word" <<<"${got// /$'\n'}" || { echo "completion FAIL: '$line' offers '$got', without $word" >&2; failures=$((failures + 1)); }
    done
    for word in $unwanted; do
        ! grep -qxF -- "$word" <<<"${got// /$'\n'}" || { echo "completion FAIL: '$line' offers $word: '$got'" >&2; failures=$((failures + 1)); }
    done
done

# Names with a blank or a quote, typed escaped or quoted: line | the one
# name offered (bash quotes it back as the word was typed).
quoted_cases=(
    'indexcon check MY\ P|MY PROG.TX6'
    "indexcon check 'MY P|MY PROG.TX6"
    'indexcon check "MY P|MY PROG.TX6'
    "indexcon check it\\'|it's.TX6"
    'indexcon check "it'"'"'|it'"'"'s.TX6'
    'indexcon simulate --csv=MY\ P|MY PROG.TX6'
    'indexcon simulate --trace "MY P|MY PROG.TX6'
)
for entry in "${quoted_cases[@]}"; do
    line=${entry%|*}
    wanted=${entry##*|}
    offered "$line" >/dev/null
    got="$(printf '[%s]' "${COMPREPLY[@]}")"
    [ "$got" = "[$wanted]" ] || { echo "completion FAIL: '$line' offers $got, expected [$wanted]" >&2; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
    echo "bash completion test: $failures check(s) failed" >&2
    exit 1
fi
echo "bash completion test: $((${#cases[@]} + ${#quoted_cases[@]})) lines completed as expected"
