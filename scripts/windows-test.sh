#!/usr/bin/env bash
# The Windows build's checks: builds indexcon.exe, portlink.dll and the
# Windows test programs with the "mingw" CMake preset, checks that they need
# no DLL beyond the system's and no processor beyond a Pentium Pro, runs the
# backend tests under Wine (ctest of the cross build), checks that
# indexcon.exe simulates as the Linux build does (tests/win32/same_results.sh),
# then the console's end-to-end tests in tmux under Wine: the
# Linux scripts that hold for Windows as they are (the same rows, keys,
# files and trace) and the Windows-only ones (tests/win32/wine_e2e.sh, and
# tests/win32/card_server_wine_e2e.sh: the console through ssh to the
# Windows build of the card server).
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
card_server_exe=$build_dir/src/app/indexcon-card.exe

# --- no MinGW runtime DLL to ship ------------------------------------------
system_dlls_only() {
    local file=$1 imports
    imports=$(i686-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    for dll in $imports; do
        case $dll in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | winspool.drv | winmm.dll) ;;
            *) fail "$(basename "$file") needs $dll"; return ;;
        esac
    done
    pass "$(basename "$file") needs only system DLLs ($(echo $imports))"
}
system_dlls_only "$exe"
system_dlls_only "$card_server_exe"
system_dlls_only "$build_dir/src/portlink/portlink.dll"

# --- the oldest Windows: XP SP3 ---------------------------------------------
# Every kernel32 function the programs import is one XP's kernel32 has, and
# the programs ask for no newer system than XP (5.1).
xp_loads() {
    local file=$1 missing version
    missing=$(i686-w64-mingw32-objdump -p "$file" |
        awk '/DLL Name:/ {dll = tolower($3); next} /^$/ {dll = ""}
             dll == "kernel32.dll" && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print $3}' |
        grep -vxF -f <(grep -v '^#' "$root/tests/win32/data/xp_sp3_kernel32_exports.txt"))
    [ -z "$missing" ] || { fail "$(basename "$file") imports what XP's kernel32 lacks: $(echo $missing)"; return; }
    version=$(i686-w64-mingw32-objdump -p "$file" |
        awk '/MajorSubsystemVersion/ {major = $2} /MinorSubsystemVersion/ {minor = $2} END {print major * 100 + minor}')
    [ "$version" -le 501 ] || { fail "$(basename "$file") asks for Windows $((version / 100)).$((version % 100))"; return; }
    pass "$(basename "$file") loads on Windows XP SP3 (kernel32 imports all in XP's, subsystem $((version / 100)).$((version % 100)))"
}
xp_loads "$exe"
xp_loads "$card_server_exe"
xp_loads "$build_dir/src/portlink/portlink.dll"

# --- the oldest processor: Pentium Pro (i686) --------------------------------
# No instruction beyond the i686 set in the programs' code, the static
# runtime's included: no MMX, SSE or later (a register %mm, %xmm or %ymm, or
# one of the mnemonics below). CMOV and FCOMI are the Pentium Pro's own;
# tzcnt and pause are rep bsf and rep nop, which it runs as such. Left out:
# the exception tables objdump reads as code, and libstdc++'s rdrand and
# rdseed readers, which std::random_device calls only where cpuid has them.
beyond_i686() {
    i686-w64-mingw32-objdump -d --no-show-raw-insn "$1" | awk '
        /^[0-9a-f]+ <.*>:$/ { symbol = substr($2, 2, length($2) - 3); next }
        symbol ~ /^\.gcc_except_table/ || symbol ~ /__x86_rd(seed|rand)/ { next }
        /^ +[0-9a-f]+:\t/ {
            split($0, field, "\t"); instruction = field[2]
            mnemonic = instruction; sub(/ .*/, "", mnemonic)
            if (instruction ~ /%[xy]?mm[0-9]/ ||
                mnemonic ~ /^(f?emms|ldmxcsr|stmxcsr|[slm]fence|clflush.*|prefetch.*|movnt.*|maskmov.*|fisttp.*|monitor|mwait|popcnt|lzcnt|movbe|crc32.*|cmpxchg16b|rdrand|rdseed|xgetbv|xsave.*|xrstor.*)$/)
                print symbol ": " instruction
        }'
}
runs_on_i686() {
    local file=$1 found
    found=$(beyond_i686 "$file")
    [ -z "$found" ] || { fail "$(basename "$file") has instructions beyond the i686: $(echo "$found" | head -5)"; return; }
    pass "$(basename "$file") runs on a Pentium Pro (no MMX, SSE or later instruction)"
}
runs_on_i686 "$exe"
runs_on_i686 "$card_server_exe"
runs_on_i686 "$build_dir/src/portlink/portlink.dll"

# --- the download: indexcon-VERSION-win32.zip ---------------------------------
version=$(head -n 1 "$root/VERSION")
zip_dir="$launcher_dir/zip"
if "$root/scripts/build-windows.sh" "$zip_dir" >"$log" 2>&1; then
    pass "scripts/build-windows.sh made the zip"
else
    fail "scripts/build-windows.sh failed: $(tail -5 "$log")"
fi
zip_file="$zip_dir/indexcon-$version-win32.zip"
unzipped="$launcher_dir/unzipped"
folder="$unzipped/indexcon-$version-win32"
zip_holds() {
    local expected got
    expected=$({ printf '%s\n' LICENSE.txt README.txt indexcon.exe libportlink.dll.a portlink.def portlink.dll \
                    portlink.h indexcon-manual.txt portlink-manual.txt
                 (cd "$root" && find examples -type f); } | sort)
    got=$(unzip -Z1 "$zip_file" 2>/dev/null | grep -v '/$' | sed -n "s|^indexcon-$version-win32/\(.\)|\1|p" | sort)
    [ "$got" = "$expected" ] || { fail "the zip holds $(echo $got), not $(echo $expected)"; return; }
    unzip -q -o "$zip_file" -d "$unzipped" || { fail "the zip does not unpack"; return; }
    pass "the zip holds $(grep -v '^examples/' <<<"$expected" | tr '\n' ' ')and examples/ ($(grep -c '^examples/' <<<"$expected") files)"
}
zip_holds
zipped_exe_is_release() {
    local debug
    debug=$(i686-w64-mingw32-objdump -h "$folder/indexcon.exe" | grep -c '\.debug_')
    [ "$debug" -eq 0 ] || { fail "the zip's indexcon.exe keeps $debug debug sections"; return; }
    # The version resource: VS_FIXEDFILEINFO's signature, then the file
    # version as two words (major.minor, patch.0), low half first.
    local major minor patch rsrc fixed
    IFS=. read -r major minor patch <<<"$version"
    rsrc="$launcher_dir/rsrc.bin"
    i686-w64-mingw32-objcopy -O binary --only-section=.rsrc "$folder/indexcon.exe" "$rsrc"
    le16() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
    fixed="bd04effe00000100$(le16 "$minor")$(le16 "$major")0000$(le16 "$patch")"
    od -An -tx1 "$rsrc" | tr -d ' \n' | grep -q "$fixed" ||
        { fail "indexcon.exe has no version resource $version"; return; }
    iconv -f UTF-16LE -t UTF-8 "$rsrc" 2>/dev/null | tr -d '\0' | grep -aq "FileVersion.*$version" ||
        { fail "indexcon.exe's version resource does not say FileVersion $version"; return; }
    grep -aq 'requestedExecutionLevel level="asInvoker"' "$rsrc" ||
        { fail "indexcon.exe carries no asInvoker manifest"; return; }
    pass "the zip's indexcon.exe: stripped ($(stat -c %s "$folder/indexcon.exe") bytes against $(stat -c %s "$exe")), version resource $version, asInvoker manifest"
}
[ -f "$folder/indexcon.exe" ] && zipped_exe_is_release
crlf_texts() {
    local text texts
    texts=$(cd "$folder" && find . -type f ! -name '*.exe' ! -name '*.dll' ! -name '*.dll.a' | sed 's|^\./||' | sort)
    for text in $texts; do
        [ -s "$folder/$text" ] || { fail "the zip's $text is empty"; return; }
        ! grep -qv $'\r$' "$folder/$text" || { fail "the zip's $text has lines without CR LF"; return; }
    done
    grep -q "indexcon $version" "$folder/README.txt" || { fail "README.txt does not name version $version"; return; }
    pass "the zip's texts end their lines with CR LF: $(grep -v '^examples/' <<<"$texts" | tr '\n' ' ')and examples/"
}
[ -d "$folder" ] && crlf_texts
# The manual pages as text: every section of the page's source, the version,
# no placeholder left and no overstriking (bold or underline as backspaces).
manual_texts() {
    local page text sections
    for page in indexcon.1 portlink.3; do
        text="$folder/${page%.*}-manual.txt"
        sections=$(sed -n 's/^# //p' "$root/docs/man/$page.scd")
        [ "$(tr -d '\r' <"$text" | grep -E '^[A-Z][A-Z ]+$')" = "$sections" ] ||
            { fail "$(basename "$text") does not hold the sections of $page ($(echo $sections))"; return; }
        grep -q "indexcon $version" "$text" || { fail "$(basename "$text") does not name version $version"; return; }
        ! grep -q '@[A-Z_]*@' "$text" || { fail "$(basename "$text") keeps a placeholder: $(grep -o '@[A-Z_]*@' "$text" | head -1)"; return; }
        ! grep -q $'\b' "$text" || { fail "$(basename "$text") has overstruck characters"; return; }
    done
    pass "indexcon-manual.txt and portlink-manual.txt are the manual pages as text, version $version"
}
[ -d "$folder" ] && manual_texts
# The help names the manual that Windows has.
help_names_the_manual() {
    local footer
    footer=$(wine_env && wine "$folder/indexcon.exe" --help 2>/dev/null | tr -d '\r' | tail -2)
    grep -q 'indexcon-manual.txt' <<<"$footer" && ! grep -q 'man indexcon' <<<"$footer" ||
        { fail "indexcon.exe --help does not point at indexcon-manual.txt: $footer"; return; }
    pass "indexcon.exe --help points at indexcon-manual.txt"
}

# --- backend tests under Wine -----------------------------------------------
# One Wine server and one set of services for all the runs below.
if ! wine_session_start; then
    fail "Wine could not set up its prefix (see $WINEPREFIX.log)"
    finish
fi
trap 'rm -rf "$log" "$launcher_dir"; wine_session_end' EXIT
[ -d "$folder" ] && help_names_the_manual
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
    shift
    if E2E_NO_PRINTER=1 timeout 300 "$script" "$launcher_dir/indexcon" "$@" >"$log" 2>&1; then
        pass "under Wine: $(tail -1 "$log")"
    else
        fail "under Wine: $(basename "$script"):"
        cat "$log"
    fi
}
# A C program linked with the zip's import library finds portlink.dll.
import_library_links() {
    cat >"$launcher_dir/uses_portlink.c" <<'C'
#include <stdio.h>
#include "portlink.h"
int main(void) { printf("%u\n", (unsigned)Test(41)); return 0; }
C
    i686-w64-mingw32-gcc -o "$folder/uses_portlink.exe" "$launcher_dir/uses_portlink.c" -I"$folder" \
        -L"$folder" -lportlink >"$log" 2>&1 || { fail "a program does not link with libportlink.dll.a: $(cat "$log")"; return; }
    local got
    got=$(cd "$folder" && wine uses_portlink.exe 2>/dev/null | tr -d '\r')
    [ "$got" = 42 ] || { fail "a program linked with libportlink.dll.a gave '$got' for Test(41)"; return; }
    pass "a C program linked with the zip's libportlink.dll.a calls portlink.dll"
}
[ -d "$folder" ] && import_library_links

# --- the same results as the Linux build ---------------------------------------
# The Linux indexcon of the normal build (build/, or INDEXCON_LINUX_BUILD),
# built when it is not there, and indexcon.exe simulate the same programs.
same_results_as_linux() {
    local dir=${INDEXCON_LINUX_BUILD:-$root/build}
    if ! { [ -f "$dir/CMakeCache.txt" ] || cmake --preset default -S "$root" -B "$dir" >"$log" 2>&1; } ||
        ! cmake --build "$dir" --target indexcon >>"$log" 2>&1; then
        fail "the Linux indexcon to compare with did not build: $(tail -5 "$log")"
        return
    fi
    if "$root/tests/win32/same_results.sh" "$dir/src/app/indexcon" "$launcher_dir/indexcon" >"$log" 2>&1; then
        pass "indexcon.exe computes as the Linux build: $(tail -1 "$log")"
    else
        fail "indexcon.exe and the Linux build simulate differently:"
        cat "$log"
    fi
}
same_results_as_linux

for name in console editor files terminal download host_run sim_options; do
    run_e2e "$root/tests/e2e/${name}_e2e.sh"
done
run_e2e "$root/tests/win32/wine_e2e.sh"
run_e2e "$root/tests/win32/card_server_wine_e2e.sh" "$card_server_exe"
finish
