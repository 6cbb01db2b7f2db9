#!/usr/bin/env bash
# Builds the Debian package with CPack and leaves indexcon_VERSION_ARCH.deb
# in OUTDIR. It builds in build-package/ (or in INDEXCON_PACKAGE_BUILD), a
# release build for /usr with Debian's build flags (hardening included), and
# installs the Debian packages it needs when they are missing.
# Usage: scripts/package.sh OUTDIR
set -euo pipefail
out="${1:?usage: scripts/package.sh OUTDIR}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${INDEXCON_PACKAGE_BUILD:-$root/build-package}")"
"$root/scripts/deps.sh" package

# The flags a Debian package is built with (the preset adds none of its own).
# CMake takes CFLAGS, CXXFLAGS and LDFLAGS from the environment when it first
# configures the folder; it has no CPPFLAGS, so those go in front of both.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# The manual pages carry the date of the release, the changelog's latest entry.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH
cmake --preset package -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${INDEXCON_JOBS:-$(nproc)}"

# CPack works in a folder of the build; only the package goes to OUTDIR.
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$build/cpack.log" 2>&1) ||
    { cat "$build/cpack.log" >&2; exit 1; }
mkdir -p "$out"
for deb in "$build"/cpack/*.deb; do
    mv -f "$deb" "$out"/
    echo "$out/$(basename "$deb")"
done
