#!/usr/bin/env bash
# Builds the 32-bit Windows programs with the "mingw" CMake preset and leaves
# in OUTDIR indexcon.exe and portlink.dll, and the download for Windows users,
# indexcon-VERSION-win32.zip: a folder of that name with indexcon.exe
# (stripped of its debug information), portlink.dll, portlink.h, portlink.def
# and the import library libportlink.dll.a for C programs, README.txt and
# LICENSE.txt (with CR LF line ends). Both programs are linked statically
# apart from the system's own DLLs, so they run on Windows as they are.
# Installs the MinGW-w64 cross compiler and zip when missing.
# Usage: scripts/build-windows.sh OUTDIR
set -euo pipefail
outdir=${1:?usage: $0 OUTDIR}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/windows-env.sh"
install_cross_compiler
install_missing zip
build_mingw indexcon portlink portlink_import_library
build_dir=$(mingw_build_dir)
version=$(head -n 1 "$root/VERSION")
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
cp "$build_dir/src/app/indexcon.exe" "$build_dir/src/portlink/portlink.dll" "$outdir/"

name="indexcon-$version-win32"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/$name"
mkdir "$folder"
i686-w64-mingw32-strip -o "$folder/indexcon.exe" "$build_dir/src/app/indexcon.exe"
cp "$build_dir/src/portlink/portlink.dll" "$root/src/portlink/portlink.h" "$root/src/portlink/portlink.def" \
    "$folder/"
cp "$build_dir/src/portlink/libportlink.dll.a" "$folder/"
crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
crlf "$root/packaging/windows/README.txt" | sed "s/@VERSION@/$version/" >"$folder/README.txt"
crlf "$root/LICENSE" >"$folder/LICENSE.txt"
# Written beside the old one and moved over it, so a failed run leaves no
# half-written zip.
(cd "$stage" && zip -q -r -X "$name.zip" "$name")
mv -f "$stage/$name.zip" "$outdir/$name.zip"
echo "indexcon.exe, portlink.dll and $name.zip are in $outdir"
