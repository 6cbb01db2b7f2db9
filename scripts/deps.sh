#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/deps.sh [run|test|package|lint]
#   run      building and running the programs (the default)
#   test     and the tests
#   package  and the Debian packages' build dependencies (scripts/package.sh)
#   lint     lintian only, for the package test
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
want=(g++ cmake ninja-build libncurses-dev pkg-config scdoc libcli11-dev nlohmann-json3-dev libtomlplusplus-dev)
case "${1:-run}" in
    # dpkg-buildpackage and debhelper; the build dependencies come from
    # debian/control, below.
    # mmdebstrap makes the clean chroot of scripts/clean-build.sh.
    package) want+=(dpkg-dev debhelper mmdebstrap) ;;
    lint) want=(lintian) ;;
esac
if [ "${1:-run}" = test ]; then
    want+=(libgtest-dev libgmock-dev libbenchmark-dev tmux socat clang locales gnuplot-nox jq ccache)
    # The manual page test renders the pages.
    want+=(man-db groff-base)
    # The printout e2e runs a CUPS scheduler of its own with a text queue and
    # counts the pages of the PDF it makes.
    want+=(cups-daemon cups-client cups-filters poppler-utils)
    # The card server's e2e reaches it through an sshd of its own on loopback.
    want+=(openssh-server openssh-client)
fi
install_missing "${want[@]}"
if [ "${1:-run}" = package ] && ! dpkg-checkbuilddeps "$(dirname "${BASH_SOURCE[0]}")/../debian/control" 2>/dev/null; then
    # What debian/control's Build-Depends names, the one list of them.
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends \
        "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fi
if [ "${1:-run}" = test ]; then
    # The sanitizer and fuzz builds link clang's own sanitizer runtime, which
    # comes in a package named after the version of the clang installed.
    install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
