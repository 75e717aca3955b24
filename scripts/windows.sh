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

need cmake cmake
need make make
need g++ g++                                               # the end-to-end tests, run from this system
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
# wine64 alone runs a console program without a display; its loader is in /usr/lib/wine.
command -v wine >/dev/null || [[ -x /usr/lib/wine/wine64 ]] || missing+=(wine64)
need_file /usr/include/gtest/gtest.h libgtest-dev          # for this system
need_file /usr/src/googletest/CMakeLists.txt googletest    # built for Windows
need strip-nondeterminism strip-nondeterminism             # the zip made the same for any builder
install_missing

cmake --workflow --preset windows
