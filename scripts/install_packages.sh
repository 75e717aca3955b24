#!/usr/bin/env bash
# Installs the given Debian packages with apt-get, as root or through sudo, after refreshing the
# package lists. Says plainly what to install by hand when neither way is open.
#
# Another package manager at work (the daily upgrade of a machine just started, another install)
# holds the package lists' lock or dpkg's: the install waits for it, saying so, at most
# PREMIERS_PACKAGE_LOCK_WAIT seconds for each lock (600 unless given), then fails as any failed
# install.
#
# Usage: scripts/install_packages.sh PACKAGE...
set -euo pipefail

(($# > 0)) || exit 0
by_hand="install them by hand (apt-get install $*), then run this again"
lock_wait=${PREMIERS_PACKAGE_LOCK_WAIT:-600}
if ! [[ $lock_wait =~ ^[0-9]+$ ]]; then
    echo "PREMIERS_PACKAGE_LOCK_WAIT is $lock_wait: it must be a number of seconds" >&2
    exit 2
fi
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

# apt-get update does not wait for the lists' lock by itself: it is tried again while another
# holds it, until the wait is over. Its output is read in apt's own English (LC_ALL=C), since its
# catalogues translate the lock's message in some forms and may in others.
update_lists() {
    local output deadline=$((SECONDS + lock_wait)) said=false
    output=$(mktemp)
    while ! "${as_root[@]}" env LC_ALL=C apt-get update 2>&1 | tee "$output"; do
        if ! grep -q 'Could not get lock' "$output" || ((SECONDS >= deadline)); then
            rm -f "$output"
            return 1
        fi
        if ! $said; then
            echo "Another package manager holds the package lists: waiting for it, at most $lock_wait seconds"
            said=true
        fi
        sleep 2
    done
    rm -f "$output"
}

echo "Installing $* from the Debian packages"
# apt-get install waits for dpkg's lock itself, printing "Waiting for cache lock" meanwhile.
if ! update_lists ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_wait" \
        install -y --no-install-recommends "$@"; then
    echo "Could not install $*: $by_hand." >&2
    exit 1
fi
