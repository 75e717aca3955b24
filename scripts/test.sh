#!/usr/bin/env bash
# Builds premiers with every test (optimised, warnings as errors) and runs them, the workflow of
# the ci preset, after installing from the Debian packages whatever this machine lacks for that.
# Fails when a test fails. The fuzzers, built apart, are left to .ci/run. Some tests again, once
# built: ctest --preset ci -L reliability.
#
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
if (($# > 0)); then
    echo "$0 takes no arguments; once built, ctest --preset ci $* runs those tests alone" >&2
    exit 2
fi

need cmake cmake
need g++ g++
need make make
need groff groff-base          # the manual page test renders it with warnings on
need dpkg-shlibdeps dpkg-dev   # the package's dependencies
need file file                 # cpack finds the programs to compute them for with it
need lintian lintian           # the package test checks the package with it
need strip-nondeterminism strip-nondeterminism   # cpack's packages made the same for any builder
need_file /usr/lib/locale/fr_FR.utf8 locales-all   # the install test runs apt in French too
need_file /usr/include/gtest/gtest.h libgtest-dev
install_missing

cmake --workflow --preset ci
