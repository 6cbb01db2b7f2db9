#!/usr/bin/env bash
# The card server's 32-bit x86 Linux build (the card-i686 preset): built
# here with the cross compiler, its own tests run (the rooms it computes
# with, the card server, the x87 rounding). indexcon-card is one static
# Intel 80386 program with no program interpreter and no library it needs,
# the project's own code in it uses no MMX or SSE register (the i686 floor
# of the Windows build), and it runs alone: copied into an empty root with
# only /etc/passwd, started there as root, it becomes nobody, holds no
# capability, and on the simulated card answers a console's greeting, hello
# and requests as the build machine's own indexcon-card does.
# Usage: card_i686_test.sh SOURCE_DIR BUILD_DIR NATIVE_INDEXCON_CARD
set -uo pipefail
root="$(realpath "${1:?usage: $0 SOURCE_DIR BUILD_DIR NATIVE_INDEXCON_CARD}")"
build="$(realpath -m "$2")"
native="$(realpath "$3")"
failures=0
fail() { echo "card i686 FAIL: $*" >&2; failures=$((failures + 1)); }

command -v i686-linux-gnu-g++ >/dev/null ||
    { echo "card i686 FAIL: no i686-linux-gnu-g++ (scripts/deps.sh test installs g++-i686-linux-gnu)" >&2; exit 1; }
scratch="$(mktemp -d)"
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$scratch"' EXIT
if ! { cmake -S "$root" -B "$build" --preset card-i686 -DINDEXCON_TESTS=ON && cmake --build "$build"; } \
        >"$scratch/build.log" 2>&1; then
    tail -n 30 "$scratch/build.log" >&2
    echo "card i686 FAIL: the card-i686 build failed" >&2
    exit 1
fi
ctest --test-dir "$build" -j 8 --output-on-failure >"$scratch/ctest.log" 2>&1 ||
    fail "the i686 build's tests failed: $(grep -E 'FAILED|Failed|tests passed' "$scratch/ctest.log" | head -n 20)"
grep -q '100% tests passed' "$scratch/ctest.log" || fail "the i686 build ran no tests: $(tail -n 3 "$scratch/ctest.log")"

program="$build/src/app/indexcon-card"
kind="$(file -b "$program")"
[[ "$kind" == "ELF 32-bit LSB executable, Intel 80386,"*", statically linked,"* ]] ||
    fail "indexcon-card is not a static Intel 80386 program: $kind"
! readelf -lW "$program" | grep -q 'INTERP' || fail "indexcon-card asks for a program interpreter"
! readelf -dW "$program" | grep -q 'NEEDED' || fail "indexcon-card needs libraries: $(readelf -dW "$program" | grep NEEDED)"
objects="$(find "$build/src" -name '*.o')"
[ -n "$objects" ] || fail "no object files of the project's own under $build/src"
for object in $objects; do
    if i686-linux-gnu-objdump -d "$object" | grep -qE '%(x|y)mm[0-9]|%mm[0-7]'; then
        fail "$(basename "$object") uses MMX or SSE registers, which the i686 floor lacks"
    fi
done

# A console's opening and a few requests, each sent once its answer has come;
# the answers one a line, the card's forecasts (" next MICROS") left out.
exchange() {  # SOCKET
    local greeting line request
    coproc client { socat - "UNIX-CONNECT:$1" 2>&1; }
    IFS= read -r -t 5 greeting <&"${client[0]}" || { echo "no greeting"; return; }
    echo "$greeting"
    version="$(sed -n 's/^indexcon-card \([^ ]*\) protocol \([0-9]*\) .*/\1 protocol \2/p' <<<"$greeting")"
    echo "indexcon $version" >&"${client[1]}"
    for request in "poll 300 1" "inputs 300" "outputs 300 05" "reply 300 2" "poll 300 2"; do
        echo "$request" >&"${client[1]}"
        IFS= read -r -t 5 line <&"${client[0]}" || { echo "no answer to $request"; break; }
        echo "$request: ${line% next *}"
    done
    exec {client[1]}>&-
    wait "$client_PID" 2>/dev/null
}
# Waits for the socket of the server started last; false when it ended.
socket_made() {  # SOCKET LOG
    for _ in $(seq 100); do
        [ -S "$1" ] && return 0
        kill -0 "${servers[-1]}" 2>/dev/null || { fail "the server ended: $(cat "$2")"; return 1; }
        sleep 0.05
    done
    fail "the server made no socket $1 in 5 s: $(cat "$2")"
    return 1
}

"$native" --sim-socket=off --listen="$scratch/native.sock" >"$scratch/native.log" 2>&1 &
servers+=($!)
socket_made "$scratch/native.sock" "$scratch/native.log" && exchange "$scratch/native.sock" >"$scratch/native.txt"

alone="$scratch/alone"
mkdir -p "$alone/etc"
cp "$program" "$alone/"
grep '^nobody:' /etc/passwd >"$alone/etc/passwd"
if [ "$(id -u)" -eq 0 ]; then
    chroot "$alone" /indexcon-card --sim-socket=off --listen=/card.sock >"$scratch/i686.log" 2>&1 &
else
    echo "card i686: not root, so started in place rather than alone in an empty root"
    "$alone/indexcon-card" --sim-socket=off --listen="$alone/card.sock" >"$scratch/i686.log" 2>&1 &
fi
servers+=($!)
if socket_made "$alone/card.sock" "$scratch/i686.log"; then
    server="$(pgrep -n -f "indexcon-card --sim-socket=off --listen=(/|$alone/)card.sock")"
    if [ -n "$server" ]; then
        [ "$(sed -n 's/^CapEff:[[:space:]]*//p' "/proc/$server/status")" = 0000000000000000 ] ||
            fail "the i686 server holds capabilities: $(grep '^Cap' "/proc/$server/status")"
        if [ "$(id -u)" -eq 0 ]; then
            [ "$(awk '/^Uid:/ {print $2}' "/proc/$server/status")" = "$(id -u nobody)" ] ||
                fail "the i686 server started as root did not become nobody: $(grep '^Uid' "/proc/$server/status")"
        fi
    else
        fail "the i686 server's process is not found"
    fi
    exchange "$alone/card.sock" >"$scratch/i686.txt"
    if ! diff "$scratch/native.txt" "$scratch/i686.txt" >"$scratch/diff.txt"; then
        fail "the i686 server answers otherwise than the build machine's (< native, > i686): $(cat "$scratch/diff.txt")"
    fi
    grep -q '^inputs 300: ok [0-9a-f][0-9a-f]$' "$scratch/i686.txt" ||
        fail "the i686 server's exchange did not get through: $(cat "$scratch/i686.txt")"
fi

if [ "$failures" -ne 0 ]; then
    echo "card i686 test: $failures check(s) failed" >&2
    exit 1
fi
echo "card i686 test: $(file -b "$program" | cut -d, -f1-2,4), $(stat -c %s "$program") bytes, passed every check"
