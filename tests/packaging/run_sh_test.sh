#!/usr/bin/env bash
# scripts/run.sh as an operator uses it: called from a directory of their
# own, it starts the console there, so a program saved with F4 lands in that
# directory and not among the sources; and it builds in a folder of its own,
# leaving the test build's settings alone, with the panel the README's
# first program needs beside the console.
# Usage: run_sh_test.sh SOURCE_DIR TEST_BUILD_DIR RUN_BUILD_DIR
set -uo pipefail
root="$(realpath "${1:?usage: $0 SOURCE_DIR TEST_BUILD_DIR RUN_BUILD_DIR}")"
test_build="$(realpath "$2")"
export INDEXCON_RUN_BUILD="$3"
source "$root/tests/e2e/lib.sh"

cache_before="$(cat "$test_build/CMakeCache.txt")"
work="$(mktemp -d)"
cd "$work" || exit 1
e2e_start "$root/scripts/run.sh"
# The first call builds the console, which takes a while on a busy machine.
E2E_TIMEOUT=600 e2e_wait_for "F1 - INSERT" || exit 1

e2e_keys F2
check e2e_wait_for "ADD MODE"
e2e_type "g"
check answer "COMMENTS?" "from run.sh"
check e2e_wait_for "F1 - INSERT"
e2e_keys Escape
check e2e_wait_for "MAIN MODE"
e2e_keys F4
check answer "PLEASE ENTER THE NAME OF THE PROGRAM TO SAVE?" "RUNSH"
check e2e_wait_for "F1 - INSERT"
e2e_keys F9
check e2e_wait_exit 10

saved() {
    [ -f "$work/RUNSH.TX6" ] || { e2e_fail "RUNSH.TX6 is not in the directory run.sh was called from"; return; }
    grep -q '"GO","","","from run.sh",""' "$work/RUNSH.TX6" ||
        e2e_fail "RUNSH.TX6 does not hold the program: $(cat -v "$work/RUNSH.TX6")"
}
check saved
# Reports a failed check and counts it.
refuse() { echo "run.sh test FAIL: $*" >&2; failures=$((failures + 1)); }
strays="$(find "$root" "$INDEXCON_RUN_BUILD" -name 'RUNSH.TX6' 2>/dev/null)"
[ -z "$strays" ] || refuse "the program was also saved at $strays"
for program in indexcon indexcon-panel; do
    [ -x "$INDEXCON_RUN_BUILD/src/app/$program" ] || refuse "run.sh did not build $program in $INDEXCON_RUN_BUILD"
done
[ "$(cat "$test_build/CMakeCache.txt")" = "$cache_before" ] ||
    refuse "run.sh changed the test build's settings ($test_build/CMakeCache.txt)"
e2e_finish "run.sh test" "$work"
