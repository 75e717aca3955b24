#!/usr/bin/env bash
# Installs the given Debian packages with apt-get, as root or through sudo, after refreshing the
# package lists. Says plainly what to install by hand when neither way is open.
#
# Usage: scripts/install_packages.sh PACKAGE...
set -euo pipefail

(($# > 0)) || exit 0
by_hand="install them by hand (apt-get install $*), then run this again"
if ! command -v apt-get >/dev/null; then
    echo "Missing: $*. No apt-get on this machine: $by_hand." >&2
    exit 1
fi
as_root=()
if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
        echo "Missing: $*. Installing them needs root, and sudo is not installed: $by_hand." >&2
        exit 1
    fi
    # Without a terminal to type a password in, sudo must fail at once rather than wait.
    as_root=(sudo)
    [[ -t 0 ]] || as_root+=(-n)
fi
echo "Installing $* from the Debian packages"
if ! "${as_root[@]}" apt-get update ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"; then
    echo "Could not install $*: $by_hand." >&2
    exit 1
fi
