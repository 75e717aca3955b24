#!/usr/bin/env bash
# Makes the Windows zip of this build with cpack, then builds the program again from the same
# sources in a second build folder (windows-release preset, the zip scripts/release.sh
# publishes) and makes its zip: both must hold the same bytes, whatever the folder and the time.
#
# Usage: windows_zip_same_bytes_test.sh CPACK_CONFIG VERSION SOURCE_DIR
set -euo pipefail
config=$1
version=$2
source_dir=$3

source "$(dirname "$0")/package_test_support.sh"

zip=premiers-$version-win64.zip
make_package "$config" "$work/this"
(cd "$source_dir" && cmake --preset windows-release -B "$work/other" >"$work/other.log" 2>&1 &&
    cmake --build "$work/other" -j2 >>"$work/other.log" 2>&1) ||
    { cat "$work/other.log" >&2; fail "the second build failed"; }
make_package "$work/other/CPackConfig.cmake" "$work/other_package"
for made in "$work/this/$zip" "$work/other_package/$zip"; do
    [[ -f $made ]] || fail "cpack did not make $made"
done
if ! cmp "$work/this/$zip" "$work/other_package/$zip" >&2; then
    # Which entries differ: the program, or the times and attributes of the entries.
    mkdir "$work/this_files" "$work/other_files"
    (cd "$work/this_files" && cmake -E tar xf "$work/this/$zip")
    (cd "$work/other_files" && cmake -E tar xf "$work/other_package/$zip")
    diff -r "$work/this_files" "$work/other_files" >&2 || true
    cmp -l "$work/this_files/premiers.exe" "$work/other_files/premiers.exe" | head >&2 || true
    fail "two builds of one commit made different zips"
fi
