#!/usr/bin/env bash
# Installs from the Debian packages what the presets for other processors need and this machine
# lacks: the cross compilers, qemu-user to run their programs, and GoogleTest's sources to build
# it for them. Debian's g++-multilib conflicts with the cross compilers: it is not used.
#
# Usage: scripts/install_cross_tools.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

need_cross_tools
install_missing
