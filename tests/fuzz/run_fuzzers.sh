#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build directory of their own and runs each
# one from its committed seed corpus, in parallel. The seeds are copied to a
# work directory first, so the repository is never written. Fails when a
# target finds a crash, a failed check, a leak or a hang.
#
# Usage: run_fuzzers.sh --build-dir DIR [--runs N] [--seconds S]
#                       [--work-dir DIR] [--targets "a b"]
#   --runs N     inputs per target (-1: no limit)          default 20000
#   --seconds S  wall-clock limit per target               default 45
#   --work-dir   where corpora and crash inputs are kept   default: a temp dir, removed
#   --seed N     libFuzzer's random seed, so a run can be repeated  default: a new one
# FUZZ_JOBS in the environment caps the build's parallel jobs (default: every core).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=""
runs=20000
seconds=45
work_dir=""
targets=""
seed_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --work-dir) work_dir=$2; shift 2 ;;
    --targets) targets=$2; shift 2 ;;
    --seed) seed_args=(-seed="$2"); shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
[ -n "$build_dir" ] || { echo "--build-dir is required" >&2; exit 2; }

echo "=== fuzz: configure and build with clang in $build_dir"
# The configure log sits next to the build folder: make both exist first
# (on a fresh checkout neither does).
mkdir -p "$build_dir" || exit 1
# The "fuzz" preset of CMakePresets.json: clang, libFuzzer and the sanitizers.
cmake --preset fuzz -S "$source_dir" -B "$build_dir" >"$build_dir.configure.log" 2>&1 ||
    { cat "$build_dir.configure.log"; exit 1; }
# Only the targets asked for are built; all of them when none is named.
build_targets=(fuzz_targets)
if [ -n "$targets" ]; then
    build_targets=()
    for name in $targets; do build_targets+=("fuzz_$name"); done
fi
cmake --build "$build_dir" --target "${build_targets[@]}" -j "${FUZZ_JOBS:-$(nproc)}" || exit 1

if [ -z "$work_dir" ]; then
    work_dir=$(mktemp -d)
    trap 'rm -rf "$work_dir"' EXIT
fi
mkdir -p "$work_dir"
if [ -z "$targets" ]; then
    for binary in "$build_dir"/tests/fuzz/fuzz_*; do
        [ -x "$binary" ] && targets="$targets ${binary##*/fuzz_}"
    done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
names=()
for name in $targets; do
    corpus="$work_dir/corpus/$name"
    mkdir -p "$corpus" "$work_dir/crashes/$name"
    cp -n "$here/corpus/$name"/* "$corpus"/ 2>/dev/null || true
    "$build_dir/tests/fuzz/fuzz_$name" "${seed_args[@]}" -runs="$runs" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work_dir/crashes/$name/" "$corpus" \
        >"$work_dir/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    name=${names[$i]}
    if wait "${pids[$i]}"; then
        done_line=$(grep -E '^Done [0-9]+ runs' "$work_dir/$name.log" | tail -1)
        corpus_size=$(ls "$work_dir/corpus/$name" | wc -l)
        seeds=$(ls "$here/corpus/$name" 2>/dev/null | wc -l)
        echo "fuzz_$name: ok: ${done_line:-no summary}; corpus $corpus_size inputs ($seeds seeds)"
    else
        status=1
        echo "fuzz_$name: FAILED; its log follows"
        tail -60 "$work_dir/$name.log"
        ls "$work_dir/crashes/$name"
    fi
done
exit "$status"
