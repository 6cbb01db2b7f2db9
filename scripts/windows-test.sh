#!/usr/bin/env bash
# The Windows build's checks: builds indexcon.exe, portlink.dll and the
# Windows test programs with the "mingw" CMake preset, checks that they need
# no DLL beyond the system's, runs the backend tests under Wine (ctest of the
# cross build), then the console's end-to-end tests in tmux under Wine: the
# Linux scripts that hold for Windows as they are (the same rows, keys,
# files and trace) and the Windows-only one (tests/win32/wine_e2e.sh).
# Installs the cross compiler, Wine and tmux when missing; where Wine cannot
# be installed, says so and skips.
#
# Usage: scripts/windows-test.sh
# Ends with the line "N passed, N failed"; exits 1 on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/windows-env.sh"

if ! install_cross_compiler || ! install_missing tmux; then
    fail "the cross compiler could not be installed"
    finish
fi
if ! install_wine; then
    echo "SKIPPED: Wine cannot be installed on this machine; the Windows build is not tested"
    exit 0
fi

log=$(mktemp "${TMPDIR:-/tmp}/windows-test.XXXXXX")
launcher_dir=$(mktemp -d "${TMPDIR:-/tmp}/windows-test.XXXXXX")
trap 'rm -rf "$log" "$launcher_dir"' EXIT
if build_mingw >"$log" 2>&1; then
    pass "built the mingw preset"
else
    fail "the mingw preset did not build: $(tail -20 "$log")"
    finish
fi
build_dir=$(mingw_build_dir)
exe=$build_dir/src/app/indexcon.exe

# --- no MinGW runtime DLL to ship ------------------------------------------
system_dlls_only() {
    local file=$1 imports
    imports=$(i686-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    for dll in $imports; do
        case $dll in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | winspool.drv | winmm.dll) ;;
            *) fail "$(basename "$file") needs $dll"; return ;;
        esac
    done
    pass "$(basename "$file") needs only system DLLs ($(echo $imports))"
}
system_dlls_only "$exe"
system_dlls_only "$build_dir/src/portlink/portlink.dll"

# --- backend tests under Wine -----------------------------------------------
# One Wine server and one set of services for all the runs below.
if ! wine_session_start; then
    fail "Wine could not set up its prefix (see $WINEPREFIX.log)"
    finish
fi
trap 'rm -rf "$log" "$launcher_dir"; wine_session_end' EXIT
if ctest --test-dir "$build_dir" --output-on-failure -L wine >"$log" 2>&1; then
    pass "backend tests under Wine ($(grep -o '[0-9]* tests failed out of [0-9]*' "$log"))"
else
    fail "backend tests under Wine:"
    cat "$log"
fi

# --- the console in tmux under Wine -------------------------------------------
printf '#!/bin/sh\nexec wine %q "$@"\n' "$exe" >"$launcher_dir/indexcon"
chmod +x "$launcher_dir/indexcon"
run_e2e() {
    local script=$1
    if E2E_NO_PRINTER=1 timeout 300 "$script" "$launcher_dir/indexcon" >"$log" 2>&1; then
        pass "under Wine: $(tail -1 "$log")"
    else
        fail "under Wine: $(basename "$script"):"
        cat "$log"
    fi
}
for name in console editor files terminal download host_run sim_options; do
    run_e2e "$root/tests/e2e/${name}_e2e.sh"
done
run_e2e "$root/tests/win32/wine_e2e.sh"
finish
