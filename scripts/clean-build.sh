#!/usr/bin/env bash
# Builds the Debian packages in a clean chroot that holds only the build
# essentials and what debian/control's Build-Depends name, made with
# mmdebstrap from the Debian archive that apt is set up with: a missing
# build dependency fails the build here. The build itself runs without a
# network. The source package is scripts/package.sh's; the packages built
# and build.log are left in OUTDIR, and the packages package.sh built on
# this machine from the same source in OUTDIR/host.
# Usage: scripts/clean-build.sh OUTDIR
# Needs root (mmdebstrap's root mode) and mmdebstrap
# (scripts/deps.sh package installs it).
set -euo pipefail
out="$(realpath -m "${1:?usage: scripts/clean-build.sh OUTDIR}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/indexcon-clean-build.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The source package: the .dsc and its tarballs, made by package.sh (the
# binary packages it also makes are not used).
INDEXCON_PACKAGE_BUILD="$work/source" "$root/scripts/package.sh" "$work/host-debs" >/dev/null
dsc="$(ls "$work"/source/*.dsc)"

# The suite the host runs, from the archive of its apt sources.
. /etc/os-release
suite="${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}"
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources+=("$file")
done

mkdir -p "$out"
# buildd: the essential packages, apt and build-essential. The hooks copy the
# source package in, install the Build-Depends with apt, then build with no
# network and copy the results out.
mmdebstrap --variant=buildd --mode=root \
    --customize-hook="mkdir -p \"\$1/build\" && cp $work/source/indexcon_*.dsc $work/source/indexcon_*.tar.* \"\$1/build/\"" \
    --customize-hook='chroot "$1" sh -c "cd /build && dpkg-source -x *.dsc src >/dev/null"' \
    --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends /build/src' \
    --customize-hook="unshare --net chroot \"\$1\" env DEB_BUILD_OPTIONS=parallel=$jobs sh -c 'cd /build/src && dpkg-buildpackage -us -uc -b >/build/build.log 2>&1' || { tail -n 40 \"\$1/build/build.log\"; exit 1; }" \
    --customize-hook="mkdir -p $work/result && cp \"\$1\"/build/*.deb \"\$1/build/build.log\" $work/result/" \
    "$suite" /dev/null "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -n 40 "$work/mmdebstrap.log" >&2; echo "clean-build.sh: the clean build failed" >&2; exit 1; }
cp -f "$work"/result/*.deb "$work/result/build.log" "$out"/
mkdir -p "$out/host" && cp -f "$work"/host-debs/*.deb "$out/host"/
ls "$out"
