#!/usr/bin/env bash
# Builds the Debian packages with CPack and leaves them in OUTDIR:
# indexcon_VERSION_ARCH.deb (the programs) and, on x86, the library's
# libportlink2_VERSION_ARCH.deb and libportlink-dev_VERSION_ARCH.deb.
# It builds in build-package/ (or in INDEXCON_PACKAGE_BUILD), a release build
# for /usr with Debian's build flags (hardening included) whatever the
# folder's cache held, and installs the Debian packages it needs when they
# are missing.
# Usage: scripts/package.sh OUTDIR
set -euo pipefail
out="${1:?usage: scripts/package.sh OUTDIR}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${INDEXCON_PACKAGE_BUILD:-$root/build-package}")"
"$root/scripts/deps.sh" package

# The flags a Debian package is built with (the preset adds none of its own).
# They go on the command line, not through the environment, which CMake reads
# only when it first configures a folder: a folder already configured by
# `cmake --preset package` keeps the empty flags of its cache otherwise.
# CMake has no CPPFLAGS, so those go in front of the compilers' flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
flags=(
    -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS"
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS"
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
    -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS"
    -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS"
)
# The manual pages carry the date of the release, the changelog's latest entry.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH
cmake --preset package -S "$root" -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# CPack works in a folder of the build; only the package goes to OUTDIR.
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$build/cpack.log" 2>&1) ||
    { cat "$build/cpack.log" >&2; exit 1; }
mkdir -p "$out"
for deb in "$build"/cpack/*.deb; do
    mv -f "$deb" "$out"/
    echo "$out/$(basename "$deb")"
done
