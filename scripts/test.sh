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

need_test_tools
install_missing

cmake --workflow --preset ci
