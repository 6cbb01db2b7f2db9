#!/usr/bin/env bash
# Builds portlink.dll and a 32-bit Windows test program with the MinGW-w64
# i686 cross compiler, checks the DLL's export table and machine code, runs
# the test program under Wine, and checks the machine code of the Linux
# libportlink.so too. Installs the Debian packages it needs when missing.
#
# Usage: scripts/portlink-test.sh [OUTDIR]
#   OUTDIR keeps the built portlink.dll, libportlink.so and test program;
#   without it they are built in a temporary directory that is removed.
# Ends with the line "N passed, N failed"; exits 1 on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$root/src/portlink
test_dir=$root/tests/portlink
cross_prefix=i686-w64-mingw32
passed=0
failed=0

pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
    echo "$passed passed, $failed failed"
    exit $((failed > 0 ? 1 : 0))
}
# Echoes the PASS/FAIL lines of a checker's output and adds them up.
tally() {
    local output=$1
    [ -n "$output" ] && echo "$output"
    passed=$((passed + $(grep -c '^PASS' <<<"$output")))
    failed=$((failed + $(grep -c '^FAIL' <<<"$output")))
}

# --- packages -------------------------------------------------------------
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

install_missing() {
    local host_arch wine32=wine32 missing=()
    host_arch=$(dpkg --print-architecture)
    case $host_arch in
        amd64)
            wine32=wine32:i386
            if ! dpkg --print-foreign-architectures | grep -qx i386; then
                echo "Adding the i386 architecture (Wine needs it to run 32-bit programs)"
                as_root dpkg --add-architecture i386 || return 1
            fi ;;
        i386) ;;
        *) echo "Wine cannot run 32-bit x86 programs on $host_arch" >&2; return 1 ;;
    esac
    for pkg in gcc libc6-dev binutils gcc-mingw-w64-i686 binutils-mingw-w64-i686 wine "$wine32"; do
        is_installed "$pkg" || missing+=("$pkg")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q || return 1
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if ! install_missing; then
    fail "the cross compiler and Wine could not be installed"
    finish
fi

# --- build ----------------------------------------------------------------
if [ $# -ge 1 ]; then
    work=$1
    mkdir -p "$work" || { fail "cannot create $work"; finish; }
    work=$(cd "$work" && pwd)
    keep_work=1
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/portlink-test.XXXXXX")
    keep_work=0
fi
export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko install prompts, no window: the test program is a console program.
export WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cleanup() {
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
    fi
    [ "$keep_work" -eq 0 ] && rm -rf "$work"
}
trap cleanup EXIT

build() {
    local what=$1; shift
    if "$@"; then pass "built $what"; else fail "could not build $what"; fi
}
cflags=(-O2 -Wall -Wextra -Werror)
build portlink.dll "$cross_prefix-gcc" "${cflags[@]}" -shared -static-libgcc -Wl,--strip-debug \
    -o "$work/portlink.dll" "$source_dir/portlink.c" "$source_dir/dll_main.c" "$source_dir/portlink.def"
build portlink_load_test.exe "$cross_prefix-gcc" "${cflags[@]}" -static-libgcc \
    -o "$work/portlink_load_test.exe" "$test_dir/win32_load_test.c"
case $(uname -m) in
    x86_64|i?86)
        build libportlink.so gcc "${cflags[@]}" -fPIC -fvisibility=hidden -shared \
            -o "$work/libportlink.so" "$source_dir/portlink.c" ;;
    *) echo "libportlink.so is built for x86 only; skipped on $(uname -m)" ;;
esac

# --- export table of the DLL ----------------------------------------------
check_exports() {
    local dll=$work/portlink.dll table
    table=$("$cross_prefix-objdump" -p "$dll") || { fail "objdump cannot read portlink.dll"; return; }
    # name -> ordinal from the name table; older objdump prints ordinal minus
    # base there, newer prints the ordinal itself and says so in the heading.
    local exports
    exports=$(awk '
        /^Ordinal Base/ { base = $3 }
        /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; biased = /Ordinal Base/; next }
        inside && /^$/ { exit }
        inside && match($0, /\[ *[0-9]+\]/) {
            index_ = substr($0, RSTART + 1, RLENGTH - 2) + 0
            print $NF, (biased ? index_ : index_ + base)
        }' <<<"$table" | sort -k2n)
    local expected=$'Test 1\nOut 2\nInp 3'
    if [ "$exports" = "$expected" ]; then
        pass "exports are exactly Test, Out, Inp with ordinals 1, 2, 3"
    else
        fail "exports should be Test 1, Out 2, Inp 3; found: $(tr '\n' ';' <<<"$exports")"
    fi
    if grep -qE '(^|[^A-Za-z])_?(Test|Out|Inp)@[0-9]' <<<"$exports"; then
        fail "decorated export names: $exports"
    else
        pass "export names are undecorated"
    fi
    if grep -q "Hardware Port Access" "$dll"; then
        pass "portlink.dll carries the description \"Hardware Port Access\""
    else
        fail "portlink.dll lacks the description \"Hardware Port Access\""
    fi
    if "$cross_prefix-objdump" -h "$dll" | grep -q '\.rsrc'; then
        fail "portlink.dll has a resource section (it must carry no version resource)"
    else
        pass "portlink.dll has no resource section, so no version resource"
    fi
}
[ -f "$work/portlink.dll" ] && check_exports

# --- machine code of both builds ------------------------------------------
check_code() {
    local label=$1 objdump_tool=$2 library=$3 convention=$4
    [ -f "$library" ] || return
    local output status
    output=$("$test_dir/check_port_code.sh" "$objdump_tool" "$library" "$convention")
    status=$?
    tally "$(sed "s/^\(PASS\|FAIL\): /\1: $label: /" <<<"$output")"
    if [ "$status" -ne 0 ] && ! grep -q '^FAIL' <<<"$output"; then
        fail "$label: the machine code check could not run (status $status)"
    fi
}
check_code portlink.dll "$cross_prefix-objdump" "$work/portlink.dll" stdcall
check_code libportlink.so objdump "$work/libportlink.so" plain

# --- the DLL loaded by a Windows program under Wine -----------------------
run_under_wine() {
    # The first start of a new prefix sets it up; that can take minutes.
    if ! timeout 600 wineboot -i >"$work/wineboot.log" 2>&1; then
        fail "Wine could not set up its prefix (see $work/wineboot.log)"
        return
    fi
    local output status
    output=$(cd "$work" && timeout 300 wine portlink_load_test.exe 2>"$work/wine.stderr")
    status=$?
    output=$(tr -d '\r' <<<"$output")
    tally "$(sed 's/^\(PASS\|FAIL\): /\1: under Wine: /' <<<"$output")"
    if [ "$status" -eq 0 ] && grep -q '^PASS' <<<"$output"; then
        pass "the Windows test program ran and exited 0"
    else
        fail "the Windows test program exited $status: $(head -c 400 "$work/wine.stderr")"
    fi
}
[ -f "$work/portlink.dll" ] && [ -f "$work/portlink_load_test.exe" ] && run_under_wine

finish
