#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests and
# the soak in a normal build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzzers and the packaging checks in the
# normal build only), then the Windows checks under Wine (library and console).
#
# Usage: scripts/test.sh [--quick]
#   --quick  the edit-build-test loop: builds build/ once and runs the tests
#            labelled unit and e2e there (the test preset "quick"); no
#            sanitizer build, no soak, fuzzers, packaging checks or Wine.
set -uo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
    "") ;;
    --quick) quick=1 ;;
    -h|--help) sed -n '7,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "scripts/test.sh: unknown option '$1' (the only option is --quick)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "scripts/test.sh: takes at most one option, --quick" >&2; exit 2; }

scripts/deps.sh test || exit 1
jobs=$(nproc)
status=0
# Every test carries one of these labels (see tests/CMakeLists.txt).
all_labels='unit|e2e|soak|fuzz|packaging'

# build_and_test DIR CONFIGURE_PRESET [TEST_PRESET]
build_and_test() {
    local dir=$1 preset=$2 test_preset=${3:-$2}
    echo "=== $dir: configure and build (at ${SECONDS}s)"
    cmake -S . -B "$dir" --preset "$preset" >/dev/null || return 1
    cmake --build "$dir" -j "$jobs" || return 1
    echo "=== $dir: tests (at ${SECONDS}s)"
    ctest --preset "$test_preset" -j "$jobs" || return 1
}

# A test without one of the labels would silently drop out of --quick.
warn_unlabelled() {
    local names
    names=$(ctest --test-dir build -N -LE "$all_labels" | sed -n 's/^ *Test *#[0-9]*: //p')
    if [ -n "$names" ]; then
        echo "=== note: these tests carry none of the labels $all_labels:"
        echo "$names" | sed 's/^/    /'
    fi
}

if [ "$quick" -eq 1 ]; then
    build_and_test build default quick || status=1
    warn_unlabelled
    if [ "$status" -eq 0 ]; then echo "QUICK TESTS PASSED"; else echo "SOME QUICK TESTS FAILED"; fi
    exit "$status"
fi

build_and_test build default || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test build-sanitize sanitize || status=1
if [ -x scripts/portlink-test.sh ]; then
    echo "=== portlink (Windows DLL under Wine) (at ${SECONDS}s)"
    scripts/portlink-test.sh || status=1
fi
echo "=== indexcon.exe (the Windows build under Wine) (at ${SECONDS}s)"
scripts/windows-test.sh || status=1
echo "=== done in ${SECONDS}s"
if [ "$status" -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit "$status"
