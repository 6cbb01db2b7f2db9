#!/usr/bin/env bash
# Builds the 32-bit Windows programs with the "mingw" CMake preset and leaves
# in OUTDIR indexcon.exe and portlink.dll, and the download for Windows users,
# indexcon-VERSION-win32.zip: a folder of that name with indexcon.exe
# (stripped of its debug information), portlink.dll, portlink.h, portlink.def
# and the import library libportlink.dll.a for C programs, README.txt,
# LICENSE.txt, the manual pages of indexcon and portlink as text
# (indexcon-manual.txt, portlink-manual.txt: Windows has no man) and the
# worked examples (examples\); every text with CR LF line ends. Both
# programs are linked statically apart from the system's own DLLs, so they
# run on Windows as they are.
# Installs the MinGW-w64 cross compiler, zip, scdoc and groff when missing.
# Usage: scripts/build-windows.sh OUTDIR
set -euo pipefail
outdir=${1:?usage: $0 OUTDIR}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/windows-env.sh"
install_cross_compiler
install_missing zip scdoc groff-base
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
cp "$build_dir/src/portlink/portlink.dll" "$build_dir/src/portlink/libportlink.dll.a" "$folder/"
crlf() { sed 's/\r$//; s/$/\r/' "$@"; }
crlf "$root/packaging/windows/README.txt" | sed "s/@VERSION@/$version/" >"$folder/README.txt"
crlf "$root/LICENSE" >"$folder/LICENSE.txt"
crlf "$root/src/portlink/portlink.h" >"$folder/portlink.h"
crlf "$root/src/portlink/portlink.def" >"$folder/portlink.def"
# The manual pages as the Linux build installs them (docs/man), set as plain
# text by groff: no overstruck bold or underline, no hyphenation. The
# examples' folder is the zip's own.
manual_text() {
    sed -e "s/@PROJECT_VERSION@/$version/g" -e 's|@CMAKE_INSTALL_FULL_DOCDIR@/examples|examples|g' \
        "$root/docs/man/$1.scd" | scdoc | groff -man -rHY=0 -Tascii -P-cbou | crlf
}
manual_text indexcon.1 >"$folder/indexcon-manual.txt"
manual_text portlink.3 >"$folder/portlink-manual.txt"
# The examples' program files (.TX6) are CR LF already, as the console writes them.
cp -R "$root/examples" "$folder/examples"
find "$folder/examples" -type f ! -name '*.TX6' -exec sed -i 's/\r$//; s/$/\r/' {} +
# Written beside the old one and moved over it, so a failed run leaves no
# half-written zip.
(cd "$stage" && zip -q -r -X "$name.zip" "$name")
mv -f "$stage/$name.zip" "$outdir/$name.zip"
echo "indexcon.exe, portlink.dll and $name.zip are in $outdir"
