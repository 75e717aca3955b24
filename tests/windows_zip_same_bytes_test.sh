#!/usr/bin/env bash
# Makes the Windows zip of this build with cpack, then builds the program again from the same
# sources as another builder would (another folder, another user, umask 002, a far time zone),
# with the windows-release preset, whose zip scripts/release.sh publishes, and makes its zip: both
# must hold the same bytes.
#
# Usage: windows_zip_same_bytes_test.sh CPACK_CONFIG VERSION SOURCE_DIR
set -euo pipefail
config=$1
version=$2
source_dir=$3

source "$(dirname "$0")/package_test_support.sh"
command -v strip-nondeterminism >/dev/null ||
    fail "strip-nondeterminism is not installed (scripts/windows.sh installs it)"

zip=premiers-$version-win64.zip
make_package "$config" "$work/this"
build_again windows-release "$source_dir" "$work/again"
for made in "$work/this/$zip" "$work/again/package/$zip"; do
    [[ -f $made ]] || fail "cpack did not make $made"
done
if ! cmp "$work/this/$zip" "$work/again/package/$zip" >&2; then
    # Which entries differ: the program, or the times, owners and attributes of the entries.
    diff <(cmake -E tar tvf "$work/this/$zip") <(cmake -E tar tvf "$work/again/package/$zip") >&2 || true
    mkdir "$work/this_files" "$work/other_files"
    (cd "$work/this_files" && cmake -E tar xf "$work/this/$zip")
    (cd "$work/other_files" && cmake -E tar xf "$work/again/package/$zip")
    diff -r "$work/this_files" "$work/other_files" >&2 || true
    cmp -l "$work/this_files/premiers.exe" "$work/other_files/premiers.exe" | head >&2 || true
    fail "two builds of one commit made different zips"
fi
