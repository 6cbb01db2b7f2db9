#!/usr/bin/env bash
# The bash completion of indexcon, as bash calls it when Tab is pressed: the
# subcommands, the console's and each subcommand's options, the values an
# option lists (given after a blank or after "="), program files for check,
# list and simulate, and any file for decode and for an option that takes one.
# Usage: bash_completion_test.sh COMPLETION_FILE INDEXCON
set -uo pipefail
completion="$(realpath "${1:?usage: $0 COMPLETION_FILE INDEXCON}")"
indexcon="$(realpath "${2:?usage: $0 COMPLETION_FILE INDEXCON}")"
failures=0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files/sub"
ln -s "$indexcon" "$work/bin/indexcon"
touch "$work/files/CYCLE.TX6" "$work/files/spin.tx6" "$work/files/card.log"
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

if [ "$failures" -ne 0 ]; then
    echo "bash completion test: $failures check(s) failed" >&2
    exit 1
fi
echo "bash completion test: ${#cases[@]} lines completed as expected"
