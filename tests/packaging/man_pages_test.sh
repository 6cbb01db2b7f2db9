#!/usr/bin/env bash
# The installed manual pages: every program in bin/ has its page in section 1;
# every page renders with man and with groff -ww without a warning, and names
# the project's version; and every option and subcommand a program's --help
# prints (and each subcommand's own --help) appears in its page, so the pages
# cannot fall behind the command line. Each command of a page's EXAMPLES
# stands on a line of its own (in a literal block: scdoc fills indented
# lines into one paragraph). At 80 columns, as man shows a page on a
# terminal, no line is wider and no blank line stands inside a table. Every
# --help starts with its usage line, fits 80 columns and names the manual
# page.
# Usage: man_pages_test.sh BUILD_DIR VERSION
set -uo pipefail
build="$(realpath "${1:?usage: $0 BUILD_DIR VERSION}")"
version="${2:?usage: $0 BUILD_DIR VERSION}"
failures=0
fail() { echo "manual page test FAIL: $*" >&2; failures=$((failures + 1)); }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/root/usr"
if ! DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "manual page test FAIL: cmake --install failed" >&2
    exit 1
fi
man_dir="$prefix/share/man"

# The page as plain text on one long line per paragraph, not hyphenated, so
# an option is never split across lines.
page_text() { zcat "$1" | groff -man -Tascii -P-cbou -rLL=400n -rHY=0 2>/dev/null; }

# Options (-x, --long) and subcommands that a --help text offers.
help_options() { grep -oE '(^|[][ ,|])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[][ ,|]//' | sort -u; }
help_subcommands() { sed -n '/^Subcommands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'; }

# Checks that every word read from standard input appears as a word in the
# page (run it in this shell, not at the end of a pipe, so failures count).
appear_in() {
    local page_file=$1 what=$2 word
    while read -r word; do
        grep -qE -- "(^|[^A-Za-z0-9-])${word}([^A-Za-z0-9-]|\$)" "$page_file" ||
            fail "$what '$word' is not in $(basename "$page_file" .txt)"
    done
}

pages=("$man_dir"/man*/*.gz)
[ -e "${pages[0]}" ] || { fail "no manual pages installed under $man_dir"; pages=(); }
for page in "${pages[@]}"; do
    [ -L "$page" ] && continue
    name="$(basename "$page" .gz)"
    warnings="$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1)"
    [ -z "$warnings" ] || fail "groff -ww warns about $name: $warnings"
    if ! warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || [ -n "$warnings" ]; then
        fail "man -l $name: $warnings"
    fi
    page_text "$page" >"$scratch/$name.txt"
    MANWIDTH=80 man -P cat -l "$page" >"$scratch/$name.80" 2>/dev/null
    grep -qF "$version" "$scratch/$name.txt" || fail "$name does not give the version $version"
    # Emphasis that scdoc did not take (an underscore pair inside a word, as
    # in x_N_) is printed as it stands.
    leftover="$(grep -oE '[A-Za-z0-9]*_[A-Za-z0-9]+_([^A-Za-z0-9_]|$)' "$scratch/$name.txt")"
    [ -z "$leftover" ] || fail "$name shows scdoc markup as text: $leftover"
done
# The commands in the EXAMPLES of a page's scdoc source: every indented or
# fenced line must be in a literal block, and come out as a line of its own.
example_commands() {
    sed -n '/^# EXAMPLES/,/^# /p' "$1" | awk '
        /^```/ { fenced = !fenced; next }
        fenced { print "literal\t" $0; next }
        /^[\t ]/ { print "loose\t" $0 }'
}
for source in "$build"/docs/man/*.scd; do
    name="$(basename "$source" .scd)"
    [ -f "$scratch/$name.txt" ] || continue
    while IFS=$'\t' read -r kind line; do
        if [ "$kind" = loose ]; then
            fail "$name: EXAMPLES line '$line' is not in a literal block, so scdoc runs it on with the next"
            continue
        fi
        command="$(sed 's/^[[:space:]]*//; s/\\\\/\\/g' <<<"$line")"
        [ -z "$command" ] && continue
        grep -qxF -- "$command" <(sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "$scratch/$name.txt") ||
            fail "$name: the example '$command' is not a line of its own in the page"
    done < <(example_commands "$source")
done

# The first cell of each row of a page's tables, from its scdoc source: a
# row starts with "|" and its alignment mark; a line "--" ends each table.
table_keys() {
    awk '/^\|/ { cell = substr($0, 3); gsub(/[*_]/, "", cell); sub(/^[ \t]+/, "", cell)
                 sub(/[ \t]+$/, "", cell); print cell; rows = 1; next }
         /^:/ { next }
         rows { print "--"; rows = 0 }
         END { if (rows) print "--" }' "$1"
}
# Checks the page as man shows it at 80 columns (in $scratch/NAME.80): no
# line is wider, and from the first row of each table to its last no line
# is blank. The rows are found in order, each at the start of a line.
check_80_columns() {
    local name=$1 source=$2 shown="$scratch/$1.80" wide
    wide="$(LC_ALL=C.UTF-8 grep -nE '^.{81,}' "$shown")"
    [ -z "$wide" ] || fail "$name has lines over 80 columns at MANWIDTH=80: $wide"
    [ -f "$source" ] || return 0
    local report
    report="$(table_keys "$source" | awk -v shown="$shown" '
        BEGIN { while ((getline line < shown) > 0) page[++n] = line }
        function row_at(key, from,   k, text) {
            for (k = from; k <= n; k++) {
                text = page[k]; sub(/^[ \t]+/, "", text)
                if (index(text, key) == 1 && (length(text) == length(key) ||
                    substr(text, length(key) + 1, 2) == "  ")) return k
            }
            return 0
        }
        $0 == "--" { first = 0; next }
        {
            at = row_at($0, cursor + 1)
            if (!at) { print "row \"" $0 "\" of a table is not at the start of a line"; next }
            if (first) for (k = cursor + 1; k < at; k++) if (page[k] ~ /^[ \t]*$/)
                print "a blank line between \"" previous "\" and \"" $0 "\""
            first = 1; cursor = at; previous = $0
        }')"
    [ -z "$report" ] || fail "$name at MANWIDTH=80: $report"
}
for page in "${pages[@]}"; do
    [ -L "$page" ] && continue
    name="$(basename "$page" .gz)"
    check_80_columns "$name" "$build/docs/man/$name.scd"
done

# What --help prints first, how wide it is, and that it points at the page.
help_layout() {
    local what=$1 page=$2 help=$3 wide
    [[ "$(head -n 1 <<<"$help")" == "Usage: $what"* ]] ||
        fail "$what --help does not start with its usage line: $(head -n 1 <<<"$help")"
    wide="$(awk 'length($0) > 80' <<<"$help")"
    [ -z "$wide" ] || fail "$what --help has lines over 80 columns: $wide"
    grep -qF "man $page" <<<"$help" || fail "$what --help does not name its manual page ($page)"
}

for link in "$man_dir"/man*/*.gz; do
    [ -L "$link" ] && ! [ -e "$link" ] && fail "$(basename "$link") links to nothing"
done

programs=("$prefix"/bin/*)
[ -e "${programs[0]}" ] || { fail "no programs installed"; programs=(); }
for program in "${programs[@]}"; do
    name="$(basename "$program")"
    text="$scratch/$name.1.txt"
    [ -f "$text" ] || { fail "$name has no manual page in section 1"; continue; }
    help="$("$program" --help 2>&1)" || fail "$name --help failed"
    help_layout "$name" "$name" "$help"
    appear_in "$text" "$name option" < <(help_options <<<"$help")
    for subcommand in $(help_subcommands <<<"$help"); do
        help_layout "$name $subcommand" "$name" "$("$program" "$subcommand" --help 2>&1)"
        appear_in "$text" "$name subcommand" <<<"$subcommand"
        appear_in "$text" "$name $subcommand option" < <("$program" "$subcommand" --help 2>&1 | help_options)
    done
done

# What the page says check's exit status 0 means holds for a program with
# warnings only (the AXIS line the card's run skips): they are printed, and
# the status is 0.
printf '"AXIS","A","","",""\r\n' >"$scratch/AXIS.TX6"
status=0
printed="$("$prefix/bin/indexcon" check "$scratch/AXIS.TX6" 2>&1)" || status=$?
said="$(awk -v RS= '/Reads each program file as the console.s load does/' "$scratch/indexcon.1.txt" |
        tr -s '\n ' '  ' | grep -oE 'Exit status 0 [^.]*\.')"
if [ "$status" -ne 0 ] || [[ "$printed" != *"warning:"* ]]; then
    fail "check of an AXIS line exited $status and printed: $printed"
elif [[ "$said" != *warning* ]]; then
    fail "check prints warnings with exit status 0, but its page says: $said"
fi

if [ "$failures" -ne 0 ]; then
    echo "manual page test: $failures check(s) failed" >&2
    exit 1
fi
echo "manual page test: $(ls "$scratch"/*.txt | wc -l) pages and ${#programs[@]} programs checked"
