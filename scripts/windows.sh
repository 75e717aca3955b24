#!/usr/bin/env bash
# Builds premiers for 64-bit Windows (windows preset: mingw-w64, warnings as errors), runs its
# tests under wine and makes the zip, after installing from the Debian packages whatever this
# machine lacks for that. Fails when a test fails. Arguments go to ctest, e.g.
# scripts/windows.sh -L end_to_end.
#
# Usage: scripts/windows.sh [ctest options]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
# need COMMAND PACKAGE: the package is missing when the command is.
need() {
    command -v "$1" >/dev/null || missing+=("$2")
}
need cmake cmake
need make make
need g++ g++                                               # the end-to-end tests, run from this system
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
# wine64 alone runs a console program without a display; its loader is in /usr/lib/wine.
command -v wine >/dev/null || [[ -x /usr/lib/wine/wine64 ]] || missing+=(wine64)
[[ -f /usr/include/gtest/gtest.h ]] || missing+=(libgtest-dev)          # for this system
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)    # built for Windows
scripts/install_packages.sh "${missing[@]}"

cmake --preset windows
cmake --build --preset windows -j2
ctest --preset windows "$@"
cpack --preset windows
