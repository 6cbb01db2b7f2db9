#!/usr/bin/env bash
# scripts/package.sh as a packager uses it, in a folder that
# `cmake --preset package` has already configured (with empty compiler
# flags): it leaves indexcon_VERSION_ARCH.deb, and on x86 libportlink2 and
# libportlink-dev, in the folder it is given, and nothing else. Each
# package's fields are right and its Depends cover every library its files
# load; each holds its copyright file and the changelog of this version;
# indexcon holds the programs, their manual pages and the bash completion
# and does not use the library; libportlink2 holds the shared library with a
# symbols file of exactly its exports and libc's ldconfig trigger; the
# development package holds the header, the link and portlink.pc, with
# which a C program builds and runs against the unpacked library; no
# package has a maintainer script. Unpacked with dpkg -x into a scratch
# root, indexcon runs from there. The programs are hardened (stack
# protector, fortified functions, full RELRO with BIND_NOW, PIE), lintian
# shows no hardening tag, no error and no warning that docs/developers.md
# does not list with its reason.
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
# The folder as `cmake --preset package` leaves it, before package.sh.
rm -rf "$INDEXCON_PACKAGE_BUILD"
if ! cmake --preset package -S "$root" -B "$INDEXCON_PACKAGE_BUILD" >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log" >&2
    echo "package test FAIL: cmake --preset package failed" >&2
    exit 1
fi
if ! "$root/scripts/package.sh" "$out" >"$scratch/package.log" 2>&1; then
    tail -n 40 "$scratch/package.log" >&2
    echo "package test FAIL: scripts/package.sh failed" >&2
    exit 1
fi
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
packages=(indexcon)
case "$arch" in amd64 | i386) packages+=(libportlink2 libportlink-dev) ;; esac
expected_files="$(for p in "${packages[@]}"; do echo "${p}_${version}_${arch}.deb"; done | sort)"
[ "$(ls "$out" | sort)" = "$expected_files" ] ||
    { echo "package test FAIL: OUTDIR holds $(ls "$out" | tr '\n' ' '), not $(echo $expected_files)" >&2; exit 1; }
deb_of() { echo "$out/${1}_${version}_${arch}.deb"; }

# Every package unpacked on its own (what it holds) and all together (what
# runs and builds).
all="$scratch/all"
for package in "${packages[@]}"; do
    dpkg -x "$(deb_of "$package")" "$scratch/$package" && dpkg -x "$(deb_of "$package")" "$all" ||
        { echo "package test FAIL: dpkg -x of $package failed" >&2; exit 1; }
done
holds() {  # package: its files, one path a line, without ./
    dpkg-deb -c "$(deb_of "$1")" | awk '{print $6}' | sed 's|^\./||; /\/$/d; /^$/d' | sort
}

owner_of() {  # the package holding a library file, by its path or the path behind it
    local path
    for path in "$1" "$(realpath "$1")" "${1#/usr}"; do
        dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return
    done
}
for package in "${packages[@]}"; do
    deb="$(deb_of "$package")"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = "$package" ] || fail "$package: Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "$package: Version is '$(field Version)', not $version"
    [ "$(field Architecture)" = "$arch" ] || fail "$package: Architecture is '$(field Architecture)', not $arch"
    for name in Maintainer Section Description; do
        [ -n "$(field "$name")" ] || fail "$package has no $name"
    done

    doc="$scratch/$package/usr/share/doc/$package"
    [ -f "$doc/copyright" ] || fail "$package has no usr/share/doc/$package/copyright"
    if [ -f "$doc/changelog.gz" ]; then
        logged="$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)"
        [ "$logged" = "$version" ] || fail "$package: the changelog's latest entry is '$logged', not $version"
    else
        fail "$package has no usr/share/doc/$package/changelog.gz"
    fi
    scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar t | grep -E '(pre|post)(inst|rm)$')"
    [ -z "$scripts" ] || fail "$package has maintainer scripts: $(echo $scripts)"

    # Every library a file of the package loads comes from a package that
    # Depends names, or from one of these packages.
    depended="$(field Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ :].*//' | sort -u)"
    while read -r elf; do
        while read -r needed path; do
            [ "$path" = "not" ] && { fail "$(basename "$elf") needs $needed, which is not found"; continue; }
            case "$path" in "$all"/*) continue ;; esac
            owner="$(owner_of "$path")"
            [ -n "$owner" ] || { fail "no installed package holds $path, needed by $(basename "$elf")"; continue; }
            grep -qxF -- "$owner" <<<"$depended" ||
                fail "$(basename "$elf") needs $needed from $owner, which $package's Depends ($(field Depends)) does not name"
        done < <(LD_LIBRARY_PATH="$all/usr/lib/$multiarch" ldd "$elf" |
                 sed -n 's/^[[:space:]]*\([^ ]*\) => \([^ ]*\).*/\1 \2/p')
    done < <(find "$scratch/$package" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)
done

# indexcon: the programs, their pages and completion; not the library.
indexcon_files="$(holds indexcon)"
for path in usr/bin/indexcon usr/bin/indexcon-panel usr/share/man/man1/indexcon.1.gz \
            usr/share/man/man1/indexcon-panel.1.gz usr/share/bash-completion/completions/indexcon \
            usr/share/bash-completion/completions/indexcon-panel; do
    grep -qxF "$path" <<<"$indexcon_files" || fail "indexcon does not hold $path"
done
! grep -E 'portlink|^usr/include' <<<"$indexcon_files" || fail "indexcon holds files of the library"
! dpkg-deb -f "$(deb_of indexcon)" Depends | grep -q portlink || fail "indexcon depends on the library"
for program in "$scratch"/indexcon/usr/bin/*; do
    ! readelf -d "$program" | grep -q 'NEEDED.*portlink' || fail "$(basename "$program") links libportlink"
done
# bash-completion looks for completions in its completionsdir.
completions="$(pkg-config --variable=completionsdir bash-completion 2>/dev/null)"
completions="${completions:-/usr/share/bash-completion/completions}"
[ -f "$scratch/indexcon$completions/indexcon" ] ||
    fail "the bash completion is not in bash-completion's folder $completions"
for page in usr/share/man/man1/indexcon.1.gz; do
    gzip -t "$scratch/indexcon/$page" 2>/dev/null || fail "no compressed manual page $page"
done

got="$("$all/usr/bin/indexcon" --version 2>&1)"
[ "$got" = "indexcon $version" ] || fail "the unpacked indexcon --version gave '$got'"
if help="$("$all/usr/bin/indexcon" --help 2>&1)"; then
    grep -q -- '--card' <<<"$help" || fail "the unpacked indexcon --help does not offer --card: $help"
else
    fail "the unpacked indexcon --help failed: $help"
fi

# The programs are hardened as dpkg-buildflags asks, although the folder was
# configured without those flags first.
for program in "$scratch"/indexcon/usr/bin/*; do
    name="$(basename "$program")"
    symbols="$(readelf --dyn-syms -W "$program")"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name is built without the stack protector"
    grep -qE '__[a-z_]+_chk@' <<<"$symbols" || fail "$name is built without fortified functions"
    readelf -d "$program" | grep -qE 'FLAGS.*BIND_NOW' || fail "$name is linked without BIND_NOW"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$name is linked without RELRO"
    readelf -h "$program" | grep -q 'Type:.*DYN' || fail "$name is not a position-independent executable"
done

if [ -e "$(deb_of libportlink2)" ]; then
    library_files="$(holds libportlink2)"
    soname="libportlink.so.${version%%.*}"
    for path in "usr/lib/$multiarch/$soname" "usr/lib/$multiarch/libportlink.so.$version"; do
        grep -qxF "$path" <<<"$library_files" || fail "libportlink2 does not hold $path"
    done
    ! grep -qE '^usr/(include|bin)|\.so$' <<<"$library_files" || fail "libportlink2 holds development files or programs"
    dpkg-deb -e "$(deb_of libportlink2)" "$scratch/control"
    grep -qx 'activate-noawait ldconfig' "$scratch/control/triggers" 2>/dev/null ||
        fail "libportlink2 does not activate the ldconfig trigger"
    # The symbols file lists exactly what the library exports.
    exported="$(nm -D --defined-only "$scratch/libportlink2/usr/lib/$multiarch/libportlink.so.$version" |
                awk '{print $3}' | sort)"
    listed="$(sed -n 's/^ \([A-Za-z_][A-Za-z0-9_]*\)@Base .*/\1/p' "$scratch/control/symbols" 2>/dev/null | sort)"
    [ -n "$exported" ] && [ "$exported" = "$listed" ] ||
        fail "the symbols file lists '$(echo $listed)', the library exports '$(echo $exported)'"
    head -n 1 "$scratch/control/symbols" | grep -q "^$soname libportlink2 " ||
        fail "the symbols file is not for $soname in libportlink2: $(head -n 1 "$scratch/control/symbols")"

    dev_files="$(holds libportlink-dev)"
    for path in usr/include/portlink.h "usr/lib/$multiarch/libportlink.so" "usr/lib/$multiarch/pkgconfig/portlink.pc" \
                usr/share/man/man3/portlink.3.gz usr/share/man/man3/Test.3.gz; do
        grep -qxF "$path" <<<"$dev_files" || fail "libportlink-dev does not hold $path"
    done
    dpkg-deb -f "$(deb_of libportlink-dev)" Depends | grep -qxF "libportlink2 (= $version)" ||
        fail "libportlink-dev does not depend on libportlink2 (= $version): $(dpkg-deb -f "$(deb_of libportlink-dev)" Depends)"
    # A C program built with pkg-config's flags against the unpacked packages.
    cat >"$scratch/uses_portlink.c" <<'C'
#include <portlink.h>
#include <stdio.h>
int main(void) { printf("%u\n", (unsigned)Test(41)); return 0; }
C
    if pc_flags="$(PKG_CONFIG_SYSROOT_DIR="$all" PKG_CONFIG_LIBDIR="$all/usr/lib/$multiarch/pkgconfig" \
                   pkg-config --cflags --libs portlink 2>&1)"; then
        if cc -o "$scratch/uses_portlink" "$scratch/uses_portlink.c" $pc_flags 2>"$scratch/cc.log"; then
            got="$(LD_LIBRARY_PATH="$all/usr/lib/$multiarch" "$scratch/uses_portlink" 2>&1)"
            [ "$got" = 42 ] || fail "a program built with portlink.pc gave '$got' for Test(41)"
        else
            fail "a program does not build with portlink.pc's flags ($pc_flags): $(cat "$scratch/cc.log")"
        fi
    else
        fail "pkg-config does not find portlink in the development package: $pc_flags"
    fi
fi

lintian_skipped=0
command -v lintian >/dev/null || "$root/scripts/deps.sh" lint >"$scratch/deps.log" 2>&1
if command -v lintian >/dev/null; then
    # --display-info: the hardening tags are information, not warnings.
    lintian --display-info "$out"/*.deb >"$scratch/lintian.txt" 2>&1
    lintian_status=$?
    echo "lintian:"
    sed 's/^/  /' "$scratch/lintian.txt"
    if errors="$(grep '^E: ' "$scratch/lintian.txt")"; then
        fail "lintian reports errors: $errors"
    elif [ "$lintian_status" -ne 0 ]; then
        fail "lintian ended with status $lintian_status"
    fi
    if hardening="$(grep -E '^[EWI]: [^ ]+ hardening-' "$scratch/lintian.txt")"; then
        fail "lintian finds the packages not hardened: $hardening"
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
echo "package test: $(ls "$out" | tr '\n' ' ')passed every check"
