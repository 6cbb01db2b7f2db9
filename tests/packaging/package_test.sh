#!/usr/bin/env bash
# scripts/package.sh as a packager uses it: dpkg-buildpackage builds the
# source package and from it indexcon_VERSION-REV_ARCH.deb, and on x86
# libportlink2 and libportlink-dev, each package with a binary its -dbgsym,
# and package.sh leaves those and nothing else in the folder it is given.
# The packages are built twice, under umask 077 and umask 002, and in both
# every directory is 0755 and every file 0644 or 0755. Together they hold
# what `cmake --install` installs (installed_files.txt), the documents
# compressed. Each package's fields are right (the library's packages
# Multi-Arch: same) and its Depends cover every library its files load;
# each holds its copyright file, the changelog of this release and
# debian/changelog's of this Debian version; indexcon holds the programs,
# their manual pages and the bash completion and does not use the library;
# libportlink2 holds the shared library with a symbols file of exactly its
# exports and libc's ldconfig trigger; the development package holds the
# header, the link and portlink.pc, with which a C program builds and runs
# against the unpacked library; only indexcon has maintainer scripts, those
# debhelper writes, whose postinst makes the group indexcon and leaves the
# card server's service disabled. The service's unit passes systemd-analyze
# verify and keeps a low exposure, and run as the unit runs it (a user of no
# privilege, in the socket's group, CAP_SYS_RAWIO ambient and nothing else)
# the server gives up every capability and serves the group's members alone.
# Unpacked with dpkg -x into a scratch root, indexcon runs from there. The
# programs are hardened (stack protector, fortified functions, full RELRO
# with BIND_NOW, PIE), and lintian --pedantic on the .dsc and the packages
# gives no error, warning or pedantic tag (those that stay are overridden
# in debian/ with their reasons).
# Usage: package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION
# Exits 77 (skipped) when all else passed but lintian cannot be installed.
set -uo pipefail
root="$(realpath "${1:?usage: $0 SOURCE_DIR PACKAGE_BUILD_DIR VERSION}")"
build="$(realpath -m "$2")"
version="$3"
failures=0
fail() { echo "package test FAIL: $*" >&2; failures=$((failures + 1)); }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
out="$scratch/out"
# Installing the build dependencies is a step of its own, before the build.
if ! dpkg-checkbuilddeps "$root/debian/control" 2>/dev/null; then
    "$root/scripts/deps.sh" package >"$scratch/deps.log" 2>&1 ||
        { tail -n 20 "$scratch/deps.log" >&2; echo "package test FAIL: scripts/deps.sh package failed" >&2; exit 1; }
fi
# The two builds run side by side, each in a folder of its own.
(umask 077 && INDEXCON_PACKAGE_BUILD="$build" "$root/scripts/package.sh" "$out" >"$scratch/package.log" 2>&1) &
strict=$!
(umask 002 && INDEXCON_PACKAGE_BUILD="$build-umask002" "$root/scripts/package.sh" "$scratch/out002" \
    >"$scratch/package002.log" 2>&1) &
loose=$!
for run in "$strict:package.log" "$loose:package002.log"; do
    if ! wait "${run%%:*}"; then
        tail -n 40 "$scratch/${run#*:}" >&2
        echo "package test FAIL: scripts/package.sh failed" >&2
        exit 1
    fi
done
debian_version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
[ "${debian_version%-*}" = "$version" ] ||
    fail "debian/changelog is at $debian_version, not at a Debian revision of VERSION $version"
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
packages=(indexcon)
case "$arch" in amd64 | i386) packages+=(libportlink2 libportlink-dev) ;; esac
with_binaries=(indexcon)
[ "${#packages[@]}" -eq 1 ] || with_binaries+=(libportlink2)
expected_files="$(for p in "${packages[@]}"; do echo "${p}_${debian_version}_${arch}.deb"; done
                  for p in "${with_binaries[@]}"; do echo "${p}-dbgsym_${debian_version}_${arch}.deb"; done)"
expected_files="$(sort <<<"$expected_files")"
[ "$(ls "$out" | sort)" = "$expected_files" ] ||
    { echo "package test FAIL: OUTDIR holds $(ls "$out" | tr '\n' ' '), not $(echo $expected_files)" >&2; exit 1; }
deb_of() { echo "$out/${1}_${debian_version}_${arch}.deb"; }

# The builder's umask does not reach the packages.
for deb in "$out"/*.deb "$scratch"/out002/*.deb; do
    odd="$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/ {print $1, $6}')"
    [ -z "$odd" ] || fail "$(basename "$deb") (umask $([[ $deb == */out002/* ]] && echo 002 || echo 077)) holds $(echo $odd)"
done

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
    [ "$(field Version)" = "$debian_version" ] || fail "$package: Version is '$(field Version)', not $debian_version"
    [ "$(field Architecture)" = "$arch" ] || fail "$package: Architecture is '$(field Architecture)', not $arch"
    for name in Maintainer Section Description; do
        [ -n "$(field "$name")" ] || fail "$package has no $name"
    done

    doc="$scratch/$package/usr/share/doc/$package"
    [ -f "$doc/copyright" ] || fail "$package has no usr/share/doc/$package/copyright"
    for log in changelog.gz:"$version" changelog.Debian.gz:"$debian_version"; do
        if [ -f "$doc/${log%%:*}" ]; then
            logged="$(zcat "$doc/${log%%:*}" | dpkg-parsechangelog -l - -S Version 2>&1)"
            [ "$logged" = "${log#*:}" ] || fail "$package: ${log%%:*}'s latest entry is '$logged', not ${log#*:}"
        else
            fail "$package has no usr/share/doc/$package/${log%%:*}"
        fi
    done
    case "$package" in
        libportlink*) [ "$(field Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same" ;;
    esac
    scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar t | grep -E '(pre|post)(inst|rm)$')"
    if [ "$package" = indexcon ]; then
        dpkg-deb -e "$deb" "$scratch/indexcon-control"
        for script in $scripts; do
            own="$(grep -vE '^(#!/bin/sh|set -e)$' "$scratch/indexcon-control/$(basename "$script")" |
                   sed '/^# Automatically added by dh_/,/^# End automatically added section/d')"
            [ -z "$own" ] || fail "indexcon's $(basename "$script") holds lines debhelper did not write: $own"
        done
    else
        [ -z "$scripts" ] || fail "$package has maintainer scripts: $(echo $scripts)"
    fi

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

# Together the packages hold what `cmake --install` installs, each package's
# documents in its own folder and those over 4 kB compressed; the Debian
# changelog and the lintian overrides come with the packages.
want="$(sed -e '/^#/d' -e "s|@LIBDIR@|lib/$multiarch|; s|@VERSION@|$version|; s|@SOVERSION@|${version%%.*}|" \
            "$root/tests/packaging/installed_files.txt" |
       if [ "${#packages[@]}" -gt 1 ]; then sed 's/^portlink: //'; else grep -v '^portlink: '; fi | sort)"
got="$(for p in "${packages[@]}"; do holds "$p"; done |
       sed -e 's|^usr/||' -e 's|^share/doc/libportlink[^/]*/|share/doc/indexcon/|' \
           -e 's|^\(share/doc/indexcon/[^/]*\.md\)\.gz$|\1|' |
       grep -vE '^share/doc/indexcon/changelog\.Debian\.gz$|^share/lintian/overrides/' | sort -u)"
[ "$got" = "$want" ] || fail "the packages do not hold what cmake --install installs: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
for document in usr/share/doc/indexcon/README.md.gz; do
    grep -qxF "$document" <<<"$(holds indexcon)" || fail "indexcon does not hold $document"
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

# The programs are hardened as dpkg-buildflags asks.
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
    dpkg-deb -f "$(deb_of libportlink-dev)" Depends | grep -qxF "libportlink2 (= $debian_version)" ||
        fail "libportlink-dev does not depend on libportlink2 (= $debian_version): $(dpkg-deb -f "$(deb_of libportlink-dev)" Depends)"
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

# The card server's service. A first install runs the postinst with the
# helpers it calls recorded, as on a system that never had the package.
unit="$scratch/indexcon/lib/systemd/system/indexcon-card.service"
sysusers="$scratch/indexcon/usr/lib/sysusers.d/indexcon.conf"
[ -f "$unit" ] || fail "indexcon does not hold lib/systemd/system/indexcon-card.service"
[ -f "$sysusers" ] || fail "indexcon does not hold usr/lib/sysusers.d/indexcon.conf"
if [ -f "$scratch/indexcon-control/postinst" ]; then
    helpers="$scratch/helpers"
    mkdir -p "$helpers"
    for helper in systemd-sysusers deb-systemd-helper deb-systemd-invoke systemctl; do
        cat >"$helpers/$helper" <<HELPER
#!/bin/sh
echo "$helper \$*" >>"$scratch/helpers.log"
# A package never installed: not debian-installed, was-enabled by default.
[ "$helper \$1" != "deb-systemd-helper debian-installed" ]
HELPER
        chmod +x "$helpers/$helper"
    done
    PATH="$helpers:$PATH" sh "$scratch/indexcon-control/postinst" configure "" ||
        fail "indexcon's postinst configure failed"
    called="$(cat "$scratch/helpers.log" 2>/dev/null)"
    grep -qx 'systemd-sysusers indexcon.conf' <<<"$called" ||
        fail "indexcon's postinst does not make the group with systemd-sysusers indexcon.conf: $called"
    ! grep -qE ' enable( |$)' <<<"$called" || fail "indexcon's postinst enables the card server on a first install: $called"
else
    fail "indexcon has no postinst to make the group indexcon"
fi
if [ -f "$sysusers" ]; then
    mkdir -p "$scratch/sysusers-root/etc"
    systemd-sysusers --root="$scratch/sysusers-root" "$sysusers" >/dev/null 2>&1 ||
        fail "systemd-sysusers refuses $sysusers"
    grep -qE '^indexcon:x:[0-9]+:$' "$scratch/sysusers-root/etc/group" 2>/dev/null ||
        fail "sysusers.d/indexcon.conf does not make the group indexcon: $(cat "$scratch/sysusers-root/etc/group" 2>&1)"
fi
if [ -f "$unit" ]; then
    # The unit as installed, its program taken from the unpacked package.
    grep -q '^ExecStart=/usr/bin/indexcon-card ' "$unit" || fail "the unit does not start /usr/bin/indexcon-card"
    mkdir -p "$scratch/unit"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$all/usr/bin/|" "$unit" >"$scratch/unit/indexcon-card.service"
    if verified="$(systemd-analyze verify --man=no "$scratch/unit/indexcon-card.service" 2>&1)"; then
        [ -z "$verified" ] || fail "systemd-analyze verify warns about the unit: $verified"
    else
        fail "systemd-analyze verify refuses the unit: $verified"
    fi
    systemd-analyze security --offline=yes --man=no --threshold=20 "$scratch/unit/indexcon-card.service" \
        >"$scratch/security.txt" 2>&1 ||
        fail "the unit's exposure is over 2.0: $(grep 'Overall exposure' "$scratch/security.txt")"
    "$root/tests/packaging/card_service_run.sh" "$unit" "$all" || fail "the card server does not run as its unit runs it"
fi

lintian_skipped=0
command -v lintian >/dev/null || "$root/scripts/deps.sh" lint >"$scratch/deps.log" 2>&1
if command -v lintian >/dev/null; then
    # --display-info: the hardening tags are information, not warnings.
    lintian --pedantic --display-info "$build"/*.dsc "$out"/*.deb >"$scratch/lintian.txt" 2>&1
    lintian_status=$?
    echo "lintian:"
    sed 's/^/  /' "$scratch/lintian.txt"
    if tags="$(grep -E '^[EWP]: ' "$scratch/lintian.txt")"; then
        fail "lintian reports: $tags"
    elif [ "$lintian_status" -ne 0 ]; then
        fail "lintian ended with status $lintian_status"
    fi
    if hardening="$(grep -E '^[EWI]: [^ ]+ hardening-' "$scratch/lintian.txt")"; then
        fail "lintian finds the packages not hardened: $hardening"
    fi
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
