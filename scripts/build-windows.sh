#!/usr/bin/env bash
# Builds the 32-bit Windows programs with the "mingw" CMake preset and leaves
# indexcon.exe and portlink.dll in OUTDIR. Both are linked statically apart
# from the system's own DLLs, so they run on Windows as they are. Installs
# the MinGW-w64 cross compiler when missing.
# Usage: scripts/build-windows.sh OUTDIR
set -euo pipefail
outdir=${1:?usage: $0 OUTDIR}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/windows-env.sh"
install_cross_compiler
build_mingw indexcon portlink
build_dir=$(mingw_build_dir)
mkdir -p "$outdir"
cp "$build_dir/src/app/indexcon.exe" "$build_dir/src/portlink/portlink.dll" "$outdir/"
echo "indexcon.exe and portlink.dll are in $outdir"
