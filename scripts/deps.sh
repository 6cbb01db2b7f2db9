#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/deps.sh [run|test|package|lint]
#   run      building and running the programs (the default)
#   test     and the tests
#   package  and the Debian package (scripts/package.sh)
#   lint     lintian only, for the package test
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
want=(g++ cmake ninja-build libncurses-dev pkg-config scdoc libcli11-dev nlohmann-json3-dev libtomlplusplus-dev)
case "${1:-run}" in
    # CPack finds the programs with file and their Depends with dpkg-shlibdeps.
    package) want+=(dpkg-dev file) ;;
    lint) want=(lintian) ;;
esac
if [ "${1:-run}" = test ]; then
    want+=(libgtest-dev libgmock-dev libbenchmark-dev tmux socat clang locales gnuplot-nox jq ccache)
    # The manual page test renders the pages.
    want+=(man-db groff-base)
fi
install_missing "${want[@]}"
if [ "${1:-run}" = test ]; then
    # The sanitizer and fuzz builds link clang's own sanitizer runtime, which
    # comes in a package named after the version of the clang installed.
    install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
