#!/usr/bin/env bash
# A long random-key soak of the whole console on the simulated card.
# Usage: scripts/soak.sh [keys] [seed]
#   keys  how many keys to type (default 5000000)
#   seed  the seed to replay; a fresh one is chosen and printed when absent
# A failing run prints its seed, the key it failed on and the last keys, so
# `scripts/soak.sh KEYS SEED` replays it exactly.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test || exit 1
keys=${1:-5000000}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINDEXCON_BENCHMARKS=OFF >/dev/null || exit 1
cmake --build build-soak --target soak_console || exit 1
echo "soak seed: $seed"
exec build-soak/tests/soak/soak_console --seed "$seed" --keys "$keys"
