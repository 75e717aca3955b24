#!/usr/bin/env bash
# Installs from the Debian packages what the presets for other processors need and this machine
# lacks: the cross compilers, qemu-user to run their programs, and GoogleTest's sources to build
# it for them. Debian's g++-multilib conflicts with the cross compilers: it is not used.
#
# Usage: scripts/install_cross_tools.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

for target in aarch64-linux-gnu s390x-linux-gnu i686-linux-gnu; do
    need "$target-g++" "g++-$target"
done
command -v qemu-aarch64 >/dev/null && command -v qemu-s390x >/dev/null && command -v qemu-i386 >/dev/null ||
    missing+=(qemu-user)
need_file /usr/src/googletest/CMakeLists.txt googletest
install_missing
