#!/usr/bin/env bash
# scripts/package.sh as a packager uses it: it leaves indexcon_VERSION_ARCH.deb
# in the folder it is given; the package's fields are right and its Depends
# cover every library the programs load; it holds the copyright file, the
# changelog of this version and the compressed manual pages; unpacked with
# dpkg -x into a scratch root, indexcon runs from there; and lintian reports
# no error and no warning that docs/developers.md does not list with its reason.
# Usage: package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION
# Exits 77 (skipped) when all else passed but lintian cannot be installed.
set -uo pipefail
root="$(realpath "${1:?usage: $0 SOURCE_DIR PACKAGE_BUILD_DIR VERSION}")"
export INDEXCON_PACKAGE_BUILD="$2"
version="$3"
failures=0
fail() { echo "package test FAIL: $*" >&2; failures=$((failures + 1)); }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
out="$scratch/out"
if ! "$root/scripts/package.sh" "$out" >"$scratch/package.log" 2>&1; then
    tail -n 40 "$scratch/package.log" >&2
    echo "package test FAIL: scripts/package.sh failed" >&2
    exit 1
fi
arch="$(dpkg --print-architecture)"
deb="$out/indexcon_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "package test FAIL: no $(basename "$deb") in OUTDIR: $(ls "$out")" >&2; exit 1; }
[ "$(ls "$out")" = "$(basename "$deb")" ] || fail "OUTDIR holds more than the package: $(ls "$out" | tr '\n' ' ')"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = indexcon ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
for name in Maintainer Section Description; do
    [ -n "$(field "$name")" ] || fail "the package has no $name"
done

unpacked="$scratch/root"
dpkg -x "$deb" "$unpacked" || { echo "package test FAIL: dpkg -x failed" >&2; exit 1; }

# Every library a packaged program or library loads comes from a package
# that Depends names.
depended="$(field Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ :].*//' | sort -u)"
owner_of() {  # the package holding a library file, by its path or the path behind it
    local path
    for path in "$1" "$(realpath "$1")" "${1#/usr}"; do
        dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return
    done
}
while read -r elf; do
    while read -r needed path; do
        [ "$path" = "not" ] && { fail "$(basename "$elf") needs $needed, which is not found"; continue; }
        case "$path" in "$unpacked"/*) continue ;; esac
        owner="$(owner_of "$path")"
        [ -n "$owner" ] || { fail "no installed package holds $path, needed by $(basename "$elf")"; continue; }
        grep -qxF -- "$owner" <<<"$depended" ||
            fail "$(basename "$elf") needs $needed from $owner, which Depends ($(field Depends)) does not name"
    done < <(LD_LIBRARY_PATH="$unpacked/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ldd "$elf" |
             sed -n 's/^[[:space:]]*\([^ ]*\) => \([^ ]*\).*/\1 \2/p')
done < <(find "$unpacked" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)

doc="$unpacked/usr/share/doc/indexcon"
[ -f "$doc/copyright" ] || fail "no usr/share/doc/indexcon/copyright"
if [ -f "$doc/changelog.gz" ]; then
    logged="$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)"
    [ "$logged" = "$version" ] || fail "the changelog's latest entry is '$logged', not $version"
else
    fail "no usr/share/doc/indexcon/changelog.gz"
fi
for page in usr/share/man/man1/indexcon.1.gz usr/share/man/man3/portlink.3.gz; do
    gzip -t "$unpacked/$page" 2>/dev/null || fail "no compressed manual page $page"
done

got="$("$unpacked/usr/bin/indexcon" --version 2>&1)"
[ "$got" = "indexcon $version" ] || fail "the unpacked indexcon --version gave '$got'"
if help="$("$unpacked/usr/bin/indexcon" --help 2>&1)"; then
    grep -q -- '--card' <<<"$help" || fail "the unpacked indexcon --help does not offer --card: $help"
else
    fail "the unpacked indexcon --help failed: $help"
fi

lintian_skipped=0
command -v lintian >/dev/null || "$root/scripts/deps.sh" lint >"$scratch/deps.log" 2>&1
if command -v lintian >/dev/null; then
    lintian "$deb" >"$scratch/lintian.txt" 2>&1
    lintian_status=$?
    echo "lintian:"
    sed 's/^/  /' "$scratch/lintian.txt"
    if errors="$(grep '^E: ' "$scratch/lintian.txt")"; then
        fail "lintian reports errors: $errors"
    elif [ "$lintian_status" -ne 0 ]; then
        fail "lintian ended with status $lintian_status"
    fi
    # Each warning left is listed in the developers' guide with the reason it stays.
    for tag in $(sed -n 's/^W: [^ ]* \([a-z0-9-]*\).*/\1/p' "$scratch/lintian.txt" | sort -u); do
        grep -qF -- "\`$tag\`" "$root/docs/developers.md" || fail "lintian warns $tag, which docs/developers.md does not list"
    done
else
    echo "package test: SKIPPED the lintian check: lintian cannot be installed here" \
         "($(tail -n 1 "$scratch/deps.log"))"
    lintian_skipped=1
fi

if [ "$failures" -ne 0 ]; then
    echo "package test: $failures check(s) failed" >&2
    exit 1
fi
[ "$lintian_skipped" -eq 0 ] || exit 77
echo "package test: $(basename "$deb") passed every check"
