#!/usr/bin/env bash
# Builds indexcon and starts it on the built-in simulated card.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINDEXCON_TESTS=OFF -DINDEXCON_BENCHMARKS=OFF >/dev/null
cmake --build build --target indexcon
exec build/src/app/indexcon "$@"
