#!/usr/bin/env bash
# Makes the source archive of the last commit with scripts/source_archive.sh here, then again from
# a clone in another folder as another builder would (another user, umask 002, a far time zone,
# and a git whose tar.umask gives other modes): both must hold the same bytes. Skipped outside a
# clone of premiers (an unpacked source archive has no commit to archive).
#
# Usage: source_archive_test.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2

source "$(dirname "$0")/package_test_support.sh"
top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) && [[ $top -ef $source_dir ]] ||
    { echo "skipped: $source_dir is not a clone of its own"; exit 77; }

archive=premiers-$version.tar.gz
(cd "$source_dir" && scripts/source_archive.sh "$version" "$work/$archive")
git clone -q "$source_dir" "$work/again/clone"
git -C "$work/again/clone" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)"
cp "$source_dir/scripts/source_archive.sh" "$work/again/"
mkdir -p "$work/again/home"
printf '[tar]\n\tumask = 0022\n' >"$work/again/home/.gitconfig"
(cd "$work/again/clone" && as_another_builder "$work/again" ../source_archive.sh "$version" "../$archive")
if ! cmp "$work/$archive" "$work/again/$archive" >&2; then
    diff <(tar -tvzf "$work/$archive") <(tar -tvzf "$work/again/$archive") >&2 || true
    fail "two source archives of one commit differ"
fi
