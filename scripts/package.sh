#!/usr/bin/env bash
# Builds the Debian source package and, from it, the binary packages with
# dpkg-buildpackage (debian/), and leaves the binary packages in OUTDIR:
# indexcon_VERSION_ARCH.deb and, on x86, libportlink2 and libportlink-dev,
# each with its -dbgsym package (.ddeb). The source package (.dsc,
# .orig.tar.xz, .debian.tar.xz), the .changes file and build.log stay in the
# work folder, build-deb/ (or INDEXCON_PACKAGE_BUILD), made anew.
# It installs and downloads nothing: `scripts/deps.sh package` installs the
# build dependencies that debian/control names.
# Usage: scripts/package.sh OUTDIR
set -euo pipefail
out="$(realpath -m "${1:?usage: scripts/package.sh OUTDIR}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${INDEXCON_PACKAGE_BUILD:-$root/build-deb}")"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

version="$(cat "$root/VERSION")"
debian_version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
if [ "${debian_version%-*}" != "$version" ]; then
    echo "package.sh: debian/changelog is at $debian_version, VERSION at $version" >&2
    exit 1
fi
# The release's date, for the tarball's times and the manual pages.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH

# The source tree: the files git knows (tracked, or new and not ignored) or,
# outside git, the tree without its build folders.
rm -rf "$work"
tree="$work/indexcon-$version"
mkdir -p "$tree"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' path; do [ -e "$path" ] && printf '%s\0' "$path"; done |
        tar --null -T - -cf -) | tar -xf - -C "$tree"
else
    tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi
# The upstream tarball is the tree without debian/, the same bytes every time.
tar -C "$work" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --exclude="indexcon-$version/debian" -cf - "indexcon-$version" |
    xz -T1 >"$work/indexcon_$version.orig.tar.xz"

if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed (the whole log: $work/build.log)" >&2
    exit 1
fi
mkdir -p "$out"
for deb in "$work"/*.deb "$work"/*.ddeb; do
    [ -e "$deb" ] || continue
    cp -f "$deb" "$out"/
    echo "$out/$(basename "$deb")"
done
