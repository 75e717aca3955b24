#!/usr/bin/env bash
# Builds premiers with every test (optimised, warnings as errors) and runs them, after installing
# from the Debian packages whatever this machine lacks for that. Fails when a test fails.
# Arguments go to ctest, e.g. scripts/test.sh -L reliability. The fuzzers (label fuzz) are left
# to .ci/run.
#
# Usage: scripts/test.sh [ctest options]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
# need COMMAND PACKAGE: the package is missing when the command is.
need() {
    command -v "$1" >/dev/null || missing+=("$2")
}
need cmake cmake
need g++ g++
need make make
need groff groff-base          # the manual page test renders it with warnings on
need dpkg-shlibdeps dpkg-dev   # the package's dependencies
need file file                 # cpack finds the programs to compute them for with it
need lintian lintian           # the package test checks the package with it
[[ -f /usr/include/gtest/gtest.h ]] || missing+=(libgtest-dev)
scripts/install_packages.sh "${missing[@]}"

cmake --preset ci
cmake --build --preset ci -j2
ctest --preset ci -j2 -LE fuzz "$@"
