#!/usr/bin/env bash
# The Debian packages build in a clean chroot that has only debian/control's
# Build-Depends (scripts/clean-build.sh), once for every state of what
# decides the build dependencies: debian/ and the CMake files. A build that
# passed is recorded on this machine under that state's hash, in
# INDEXCON_CLEAN_BUILD_RECORDS (default /var/cache/indexcon-clean-build), so
# the test runs the clean build again only after such a change; a fresh
# machine (CI's) has no record and builds. The packages built are the ones
# package.sh builds on this machine: the same names and the same files.
# Usage: clean_build_test.sh SOURCE_DIR
# Exits 77 (skipped) when mmdebstrap cannot be installed or the machine
# cannot run it (not root).
set -uo pipefail
root="$(realpath "${1:?usage: $0 SOURCE_DIR}")"
records="${INDEXCON_CLEAN_BUILD_RECORDS:-/var/cache/indexcon-clean-build}"

key="$(cd "$root" && { find debian cmake -type f; find . -name CMakeLists.txt -not -path './build*'; } |
       LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-16)"
if [ -f "$records/$key" ]; then
    echo "clean build: this state ($key) built in a clean chroot on $(cat "$records/$key")"
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "clean build: SKIPPED: mmdebstrap's root mode needs root"
    exit 77
fi
command -v mmdebstrap >/dev/null || "$root/scripts/deps.sh" package >/dev/null 2>&1
command -v mmdebstrap >/dev/null || { echo "clean build: SKIPPED: mmdebstrap cannot be installed"; exit 77; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
start=$SECONDS
if ! "$root/scripts/clean-build.sh" "$scratch/clean" >"$scratch/clean.log" 2>&1; then
    tail -n 40 "$scratch/clean.log" >&2
    echo "clean build FAIL: the packages do not build in a clean chroot" >&2
    exit 1
fi
failures=0
arch="$(dpkg --print-architecture)"
files_of() { dpkg-deb -c "$1" | awk '{print $6}' | sort; }
for deb in "$scratch"/clean/*.deb; do
    name="$(basename "$deb")"
    host="$scratch/clean/host/$name"
    if [ ! -f "$host" ]; then
        echo "clean build FAIL: $name was not built by package.sh" >&2; failures=$((failures + 1))
    elif [ "$(files_of "$deb")" != "$(files_of "$host")" ]; then
        echo "clean build FAIL: $name holds other files than package.sh's:" \
             "$(diff <(files_of "$host") <(files_of "$deb") | grep '^[<>]' | tr '\n' ' ')" >&2
        failures=$((failures + 1))
    fi
done
packages="$(cd "$scratch/clean" && ls *.deb | sed 's/_.*//' | sort | tr '\n' ' ')"
want="indexcon indexcon-dbgsym "
case "$arch" in amd64 | i386) want="indexcon indexcon-dbgsym libportlink-dev libportlink2 libportlink2-dbgsym " ;; esac
[ "$packages" = "$want" ] || { echo "clean build FAIL: built $packages, not $want" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
mkdir -p "$records" && date -u '+%Y-%m-%d %H:%M UTC' >"$records/$key"
echo "clean build: $packages built in a clean chroot in $((SECONDS - start)) s"
