#!/usr/bin/env bash
# Writes the source archive of the last commit of the clone it is run in, as scripts/release.sh
# publishes it: the tracked files under premiers-VERSION/, dated from that commit (git archive),
# gzipped. Its bytes depend on the commit alone: the builder's git settings are left out, and the
# files' modes are given (tar.umask would otherwise take them from git's settings or the umask).
#
# Usage: scripts/source_archive.sh VERSION FILE
set -euo pipefail
if (($# != 2)); then
    echo "Usage: $0 VERSION FILE" >&2
    exit 2
fi
GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -c tar.umask=0022 \
    archive --format=tar.gz --prefix="premiers-$1/" -o "$2" HEAD
