# Shared by the scripts that build for Windows or run Windows programs:
# installs the MinGW-w64 cross compiler and Wine when missing, builds the
# "mingw" CMake preset, keeps one Wine prefix for every run, and counts the
# checks of the scripts that test the Windows build.
# Source it: source scripts/windows-env.sh

windows_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

source "$windows_root/scripts/packages.sh"

# The i686 cross compilers (C and C++) and binutils, and the build machine's
# sources and headers the cross build compiles as well: GoogleTest (for the
# Windows test programs) and CLI11.
install_cross_compiler() {
    install_missing gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686 cmake ninja-build \
        googletest libcli11-dev
}

# Wine able to run 32-bit programs; on amd64 that needs the i386 architecture.
install_wine() {
    local wine32=wine32
    case $(dpkg --print-architecture) in
        amd64)
            wine32=wine32:i386
            if ! dpkg --print-foreign-architectures | grep -qx i386; then
                echo "Adding the i386 architecture (Wine needs it to run 32-bit programs)"
                as_root dpkg --add-architecture i386 || return 1
            fi ;;
        i386) ;;
        *) echo "Wine cannot run 32-bit x86 programs on $(dpkg --print-architecture)" >&2
           return 1 ;;
    esac
    install_missing wine "$wine32"
}

# Configures and builds the given targets of the "mingw" preset
# (build-mingw/ in the source tree unless INDEXCON_MINGW_BUILD says otherwise),
# CMAKE_BUILD_PARALLEL_LEVEL jobs at once (all the cores when it is not set).
build_mingw() {
    local dir=${INDEXCON_MINGW_BUILD:-$windows_root/build-mingw}
    cmake --preset mingw -S "$windows_root" -B "$dir" >/dev/null || return 1
    cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${1:+--target "$@"}
}
mingw_build_dir() { echo "${INDEXCON_MINGW_BUILD:-$windows_root/build-mingw}"; }

# One 32-bit Wine prefix for every test run (creating one takes a minute or
# more): INDEXCON_WINEPREFIX, or a folder in the user's cache. Headless: no
# Mono or Gecko prompts, no window.
wine_env() {
    export WINEPREFIX=${INDEXCON_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/indexcon/wine-win32}
    export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
}

# Sets the prefix up once; concurrent callers wait for the first one.
wine_prefix_ready() {
    wine_env
    mkdir -p "$(dirname "$WINEPREFIX")" || return 1
    (
        flock 9
        [ -f "$WINEPREFIX/.indexcon-ready" ] && exit 0
        rm -rf "$WINEPREFIX"
        timeout 600 wineboot -i >"$WINEPREFIX.log" 2>&1 && wineserver -w &&
            touch "$WINEPREFIX/.indexcon-ready"
    ) 9>"$WINEPREFIX.lock"
}

# Starts the prefix's Wine server and its services (services.exe, winedevice,
# ...) with no output of the caller's. The first program of a session starts
# the services, and they inherit its standard error: started by a test under
# ctest or inside $(...), they would hold that pipe open, and whoever reads it
# waits for them long after the test has ended. The server stays 30 s after
# its last program, so the tests that follow find the services running.
wine_session_start() {
    wine_prefix_ready || return 1
    wineserver -p 30 </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Ends every Wine process of the prefix, so that none outlives the run.
wine_session_end() {
    wine_env
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
}

# The tally of a checking script: a PASS or FAIL line a check, then
# finish prints "N passed, N failed" and exits 1 on any failure.
passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
    echo "$passed passed, $failed failed"
    exit $((failed > 0 ? 1 : 0))
}
