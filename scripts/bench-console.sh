#!/usr/bin/env bash
# The console's cost on its terminal: CPU used while idle at the main menu
# and the bytes written for a one-line scroll of the listing against a full
# repaint. Runs build/src/app/indexcon (or the program given) in tmux on a
# loaded 30-line program, with the highlight moved down to the listing's
# last row (row 10), so that the Down measured scrolls the listing.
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
# Measuring starts at the main screen, after the start-up (about 2.4 s).
"$here/scripts/bench-terminal.sh" --ready "MAIN MODE" --prepare "F5 D E M O Enter" \
    --prepare "$(printf 'Down %.0s' $(seq 1 9))" --small Down -- "$indexcon"
