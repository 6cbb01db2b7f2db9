#!/usr/bin/env bash
# `cmake --install` of the build into a scratch DESTDIR with its own prefix:
# exactly the expected files land under the prefix and nothing outside it,
# every program the build makes is among them, the installed program runs
# from there and gives the project's version, no program keeps a path into
# the build tree, and libportlink.so carries its soname with the usual chain
# of links.
# Usage: install_test.sh BUILD_DIR EXPECTED_LIST VERSION
set -uo pipefail
build="$(realpath "${1:?usage: $0 BUILD_DIR EXPECTED_LIST VERSION}")"
expected_list="$2"
version="$3"
prefix=/opt/indexcon-test
failures=0
fail() { echo "install test FAIL: $*" >&2; failures=$((failures + 1)); }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
if ! DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "install test FAIL: cmake --install failed" >&2
    exit 1
fi

# Every file and link, relative to DESTDIR: all must be under the prefix.
(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort) >"$scratch/found"
sed "s|^|${prefix#/}/|" "$expected_list" | sort >"$scratch/expected"
if ! diff -u "$scratch/expected" "$scratch/found" >"$scratch/diff"; then
    fail "the installed files differ from $expected_list (- expected, + found):"
    sed -n '3,$p' "$scratch/diff" | grep '^[-+]' >&2
fi

installed="$root$prefix"
got="$("$installed/bin/indexcon" --version 2>&1)"
[ "$got" = "indexcon $version" ] || fail "installed indexcon --version gave '$got', not 'indexcon $version'"
for program in "$installed"/bin/*; do
    if readelf -d "$program" | grep -qE 'R(UN)?PATH'; then
        fail "$(basename "$program") keeps a library path: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
    fi
done

# Every program the build makes (an ELF file that asks for a program
# interpreter, so not a library) is installed.
while read -r built; do
    readelf -l "$built" 2>/dev/null | grep -q 'program interpreter' || continue
    [ -x "$installed/bin/$(basename "$built")" ] || fail "the program $(basename "$built") is built but not installed"
done < <(find "$build/src" -type f -executable -not -path '*/CMakeFiles/*')

library="$(find "$installed" -name "libportlink.so.$version")"
if [ -n "$library" ]; then
    folder="$(dirname "$library")"
    soname="libportlink.so.${version%%.*}"
    readelf -d "$library" | grep -q "SONAME.*\[$soname\]" || fail "libportlink.so.$version lacks the soname $soname"
    [ "$(readlink "$folder/$soname")" = "libportlink.so.$version" ] || fail "$soname does not link to libportlink.so.$version"
    [ "$(readlink "$folder/libportlink.so")" = "$soname" ] || fail "libportlink.so does not link to $soname"
fi

if [ "$failures" -ne 0 ]; then
    echo "install test: $failures check(s) failed" >&2
    exit 1
fi
echo "install test: $(wc -l <"$scratch/found") files under $prefix, all checks passed"
