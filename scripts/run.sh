#!/usr/bin/env bash
# Builds indexcon and indexcon-panel and starts indexcon on the built-in
# simulated card, in the directory this script was called from: that is
# where the operator's programs are saved and loaded. The panel is then
# build-run/src/app/indexcon-panel, for a second terminal.
# It builds in build-run/ (or in INDEXCON_RUN_BUILD), a folder of its own,
# so the test build keeps its settings and need not rebuild.
# Usage: scripts/run.sh [indexcon options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${INDEXCON_RUN_BUILD:-$root/build-run}"
"$root/scripts/deps.sh" run
cmake --preset run -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target indexcon indexcon-panel
exec "$build/src/app/indexcon" "$@"
