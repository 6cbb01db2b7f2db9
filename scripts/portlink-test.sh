#!/usr/bin/env bash
# Builds portlink.dll and a 32-bit Windows test program through the "mingw"
# CMake preset, checks the DLL's export table and machine code, and runs the
# test program under Wine. Installs the cross compiler and Wine when missing.
# (The machine code of the Linux libportlink.so is checked by ctest.)
#
# Usage: scripts/portlink-test.sh [OUTDIR]
#   OUTDIR keeps a copy of the built portlink.dll and test program; without
#   it they are tested in a temporary directory that is removed.
# Ends with the line "N passed, N failed"; exits 1 on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
test_dir=$root/tests/portlink
cross_prefix=i686-w64-mingw32
source "$root/scripts/windows-env.sh"
# Echoes the PASS/FAIL lines of a checker's output and adds them up.
tally() {
    local output=$1
    [ -n "$output" ] && echo "$output"
    passed=$((passed + $(grep -c '^PASS' <<<"$output")))
    failed=$((failed + $(grep -c '^FAIL' <<<"$output")))
}

# --- packages -------------------------------------------------------------
if ! install_cross_compiler; then
    fail "the cross compiler could not be installed"
    finish
fi
wine_available=1
if ! install_wine; then
    echo "SKIPPED: Wine cannot be installed on this machine; the DLL is built and checked but not run"
    wine_available=0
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
wine_started=0
cleanup() {
    [ "$wine_started" -eq 1 ] && wine_session_end
    [ "$keep_work" -eq 0 ] && rm -rf "$work"
}
trap cleanup EXIT

if build_mingw portlink portlink_load_test >"$work/build.log" 2>&1; then
    pass "built portlink.dll and portlink_load_test.exe with the mingw preset"
    build_dir=$(mingw_build_dir)
    cp "$build_dir/src/portlink/portlink.dll" "$build_dir/tests/win32/portlink_load_test.exe" "$work/"
else
    fail "the mingw preset did not build portlink: $(tail -5 "$work/build.log")"
fi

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

# --- machine code of the DLL -------------------------------------------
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

# --- the DLL loaded by a Windows program under Wine -----------------------
run_under_wine() {
    # The first start of a new prefix sets it up; that can take minutes.
    if ! wine_session_start; then
        fail "Wine could not set up its prefix (see $WINEPREFIX.log)"
        return
    fi
    wine_started=1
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
[ "$wine_available" -eq 1 ] && [ -f "$work/portlink.dll" ] && [ -f "$work/portlink_load_test.exe" ] &&
    run_under_wine

finish
