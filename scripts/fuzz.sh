#!/usr/bin/env bash
# Long fuzzing runs: builds the fuzz targets with clang and runs each one for
# the given number of seconds (default 600), all in parallel. The corpora
# grow in build-fuzz/work (kept between runs); crash inputs land in
# build-fuzz/work/crashes/<target>/. The committed seeds are only read.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test || exit 1
seconds=${1:-600}
shift || true
args=(--build-dir build-fuzz/build --work-dir build-fuzz/work --runs -1 --seconds "$seconds")
[ $# -gt 0 ] && args+=(--targets "$*")
exec tests/fuzz/run_fuzzers.sh "${args[@]}"
