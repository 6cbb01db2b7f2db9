#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests in a
# normal build and again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the port access library's Windows checks.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test || exit 1
jobs=$(nproc)
status=0

build_and_test() {
    local dir=$1; shift
    echo "=== $dir: configure and build"
    cmake -S . -B "$dir" "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$jobs" || return 1
    echo "=== $dir: tests"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || return 1
}

build_and_test build --preset default || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test build-sanitize --preset sanitize || status=1
if [ -x scripts/portlink-test.sh ]; then
    echo "=== portlink (Windows DLL under Wine)"
    scripts/portlink-test.sh || status=1
fi
if [ "$status" -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit "$status"
