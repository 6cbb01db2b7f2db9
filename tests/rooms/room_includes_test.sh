#!/usr/bin/env bash
# The build's room check (cmake/CheckRoomIncludes.cmake) against the rooms
# a build exported: a header of an undeclared room stops it, a declared
# room's header, the room's own and headers no room exports pass.
# Usage: room_includes_test.sh CMAKE ROOMS_DIR CHECK_SCRIPT
set -uo pipefail
cmake_tool=$1 rooms=$2 script=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# case ROOM ALLOWED EXPECTED(pass|fail) INCLUDE...
# The includes are written in the quoted form, or in the angle form where
# INCLUDE_FORM=angle.
case_() {
    local room=$1 allowed=$2 expected=$3 source=$scratch/source.cpp output status
    shift 3
    if [ "${INCLUDE_FORM:-quoted}" = angle ]; then
        printf '#include <%s>\n' "$@" >"$source"
    else
        printf '#include "%s"\n' "$@" >"$source"
    fi
    output=$("$cmake_tool" -DROOM="$room" -DALLOWED="$allowed" -DROOMS="$rooms" \
        -DFILES="$source" -P "$script" 2>&1)
    status=$?
    if { [ "$expected" = pass ] && [ "$status" -eq 0 ]; } ||
       { [ "$expected" = fail ] && [ "$status" -ne 0 ] && grep -q "includes \"$*\"" <<<"$output"; }; then
        echo "PASS: room $room declaring '$allowed' including $* ($expected)"
    else
        echo "FAIL: room $room declaring '$allowed' including $*: expected $expected, got status $status"
        echo "$output"
        failures=$((failures + 1))
    fi
}

case_ files console fail card/speeds.h
case_ files 'console|card' pass card/speeds.h
case_ files console pass files/printout.h console/state.h
case_ terminal 'console|card' fail platform/screen.h
case_ platform_linux platform pass platform/screen.h platform/linux/tty_backend.h
case_ platform '' fail platform/linux/tty_backend.h
case_ card platform pass vector local_only.h
INCLUDE_FORM=angle case_ files console fail card/speeds.h
INCLUDE_FORM=angle case_ files 'console|card' pass card/speeds.h
INCLUDE_FORM=angle case_ card platform pass vector
# A path that climbs is refused whatever it names and however it is written.
case_ files console fail ../card/speeds.h
case_ files 'console|card' fail ../card/speeds.h
INCLUDE_FORM=angle case_ files 'console|card' fail card/../card/speeds.h
case_ files console fail ../../src/console/state.h
[ "$failures" -eq 0 ]
