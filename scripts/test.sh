#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests and
# the soak in a normal build (GCC) and again compiled by clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (the fuzzers and the
# packaging checks in the normal build only), then the Windows checks under
# Wine (library and console). The sanitizer and Windows builds are made while
# the normal build's tests run.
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

# The trees the tests build compile many files alike (run.sh's and the
# normal build's programs, the two fuzz builds), so every build of this
# command goes through one compiler cache, kept in build-ccache/. CMake takes
# the launchers from the environment when it first configures a folder.
# Paths under the sources are hashed relative to the build folder, and the
# folder itself not, so a file compiled in two folders is compiled once.
# -Werror is left out of the hash: the normal build compiles every file
# first, and a file it refuses is not cached. The locale is hashed too, so
# this command builds in the one the end-to-end tests (and so run.sh's test)
# run in.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_DIR="$PWD/build-ccache" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_IGNOREOPTIONS=-Werror
build_locale=(env LANG=C.UTF-8 LC_ALL=C.UTF-8)
status=0
# Every test carries one of these labels (see tests/CMakeLists.txt).
all_labels='unit|e2e|soak|fuzz|packaging'

# Most end-to-end tests wait on a terminal rather than compute, so ctest runs
# many more tests at a time than there are cores.
test_jobs=$((jobs * 8))

# build DIR CONFIGURE_PRESET
build() {
    echo "=== $1: configure and build (at ${SECONDS}s)"
    cmake -S . -B "$1" --preset "$2" >/dev/null || return 1
    "${build_locale[@]}" cmake --build "$1" -j "$jobs" || return 1
}

# run_tests DIR TEST_PRESET
run_tests() {
    echo "=== $1: tests (at ${SECONDS}s)"
    ctest --preset "$2" -j "$test_jobs" || return 1
}

# The builds the later stages need, made while the normal build's tests run
# (most of those wait more than they compute). The output goes to a log that
# is shown once the builds are over.
background_log=$(mktemp "${TMPDIR:-/tmp}/indexcon-test-builds.XXXXXX")
trap 'rm -f "$background_log"' EXIT
start_background_builds() {
    (
        build build-sanitize sanitize || exit 1
        # shellcheck source=scripts/windows-env.sh
        source scripts/windows-env.sh
        echo "=== build-mingw: configure and build"
        { install_cross_compiler && build_mingw; } ||
            echo "=== note: the mingw build failed here; the Windows checks build it again and say why"
    ) >"$background_log" 2>&1 &
    background_pid=$!
}
# Waits for the background builds and shows what they said.
finish_background_builds() {
    local status=0
    wait "$background_pid" || status=1
    cat "$background_log"
    return "$status"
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
    { build build default && run_tests build quick; } || status=1
    warn_unlabelled
    if [ "$status" -eq 0 ]; then echo "QUICK TESTS PASSED"; else echo "SOME QUICK TESTS FAILED"; fi
    exit "$status"
fi

# The Windows checks under Wine: the library's, then the console's.
windows_checks() {
    local failed=0
    if [ -x scripts/portlink-test.sh ]; then
        echo "=== portlink (Windows DLL under Wine) (at ${SECONDS}s)"
        scripts/portlink-test.sh || failed=1
    fi
    echo "=== indexcon.exe (the Windows build under Wine) (at ${SECONDS}s)"
    scripts/windows-test.sh || failed=1
    return "$failed"
}

if build build default; then
    start_background_builds
    run_tests build default || status=1
    echo "=== waiting for the sanitizer and mingw builds (at ${SECONDS}s)"
    if finish_background_builds; then
        # The Windows checks run beside the sanitizer build's tests (both
        # wait on terminals more than they compute); their output follows.
        windows_log=$(mktemp "${TMPDIR:-/tmp}/indexcon-test-windows.XXXXXX")
        trap 'rm -f "$background_log" "$windows_log"' EXIT
        windows_checks >"$windows_log" 2>&1 &
        windows_pid=$!
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_tests build-sanitize sanitize || status=1
        wait "$windows_pid" || status=1
        cat "$windows_log"
    else
        status=1
        windows_checks || status=1
    fi
else
    status=1
    windows_checks || status=1
fi
echo "=== done in ${SECONDS}s"
if [ "$status" -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit "$status"
