#!/usr/bin/env bash
# Builds premiers for 64-bit Windows (windows preset: mingw-w64, warnings as errors), runs its
# tests under wine and makes the zip, the workflow of the windows preset, after installing from the
# Debian packages whatever this machine lacks for that. Fails when a test fails. Some tests again,
# once built: ctest --preset windows -L end_to_end.
#
# Usage: scripts/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
if (($# > 0)); then
    echo "$0 takes no arguments; once built, ctest --preset windows $* runs those tests alone" >&2
    exit 2
fi

need_windows_tools
install_missing

cmake --workflow --preset windows
