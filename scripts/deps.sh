#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/deps.sh [run|test|package|lint]
#   run      building and running the programs (the default)
#   test     and the tests
#   package  and the Debian package (scripts/package.sh)
#   lint     lintian only, for the package test
set -euo pipefail
want=(g++ cmake ninja-build libncurses-dev pkg-config scdoc libcli11-dev nlohmann-json3-dev)
case "${1:-run}" in
    # CPack finds the programs with file and their Depends with dpkg-shlibdeps.
    package) want+=(dpkg-dev file) ;;
    lint) want=(lintian) ;;
esac
if [ "${1:-run}" = test ]; then
    want+=(libgtest-dev libgmock-dev libbenchmark-dev tmux socat clang libclang-rt-14-dev locales gnuplot-nox)
    # The manual page test renders the pages.
    want+=(man-db groff-base)
fi
missing=()
for pkg in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
