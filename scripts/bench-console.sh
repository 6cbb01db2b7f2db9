#!/usr/bin/env bash
# The console's cost on its terminal: CPU used while idle at the main menu
# and the bytes written for a one-line scroll of the listing against a full
# repaint. Runs build/src/app/indexcon (or the program given) in tmux on a
# loaded 30-line program.
# Usage: scripts/bench-console.sh [path/to/indexcon]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
indexcon="$(realpath "${1:-$here/build/src/app/indexcon}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for k in $(seq 1 30); do
    printf '"NUM","%d","","LINE %d",""\r\n' "$((k * 100))" "$k"
done > "$work/DEMO.TX6"
cd "$work"
# Start-up resynchronises both axes (about 2.5 s); then load DEMO.
"$here/scripts/bench-terminal.sh" --prepare "F5 D E M O Enter" --small Down -- "$indexcon"
