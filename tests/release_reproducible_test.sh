#!/usr/bin/env bash
# scripts/release.sh owes nothing to the builder's build folders or environment. It makes a clean
# release here, in build/dist, and keeps it there. Then, in a clone of the same commit elsewhere,
# it configures the release's build folders with other options first (no processor variants, as
# the portable preset builds), and makes the release again with Debian's compiler and linker
# flags in the environment (dpkg-buildflags, and a -D of its own). Both releases must hold the
# same bytes: the same SHA256SUMS. Heavy (two releases, each a Linux and a Windows build), so it
# is run by .ci/run's release stage, not by ctest.
#
# Usage: tests/release_reproducible_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# > 0)); then
    echo "$0 takes no arguments" >&2
    exit 2
fi

echo "== a clean release, in build/dist"
scripts/release.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks . "$work/premiers"
git -C "$work/premiers" checkout -q --detach "$(git rev-parse HEAD)"
echo "== the same commit in $work/premiers, its build folders configured before with other options"
(
    cd "$work/premiers"
    cmake --preset release -DPREMIERS_MULTIARCH=OFF >/dev/null
    cmake --preset windows-release -DPREMIERS_MULTIARCH=OFF >/dev/null
    echo "== its release, with compiler and linker flags in the environment"
    eval "$(dpkg-buildflags --export=sh)"
    export CPPFLAGS="$CPPFLAGS -DPREMIERS_FROM_THE_ENVIRONMENT"
    scripts/release.sh
)
if ! diff build/dist/SHA256SUMS "$work/premiers/build/dist/SHA256SUMS"; then
    echo "The release made after another configure and with flags in the environment holds other" \
        "bytes than the clean one (above: < clean, > the other)" >&2
    exit 1
fi
echo "The same bytes after another configure and with flags in the environment:"
cat build/dist/SHA256SUMS
