#!/usr/bin/env bash
# Makes the Debian package of this build with cpack; builds the program again from the same
# sources as another builder would (another folder, another user, umask 002, a far time zone) and
# checks that its package holds the same bytes; runs lintian on the package; extracts it, checks
# what it installs and what it declares, and runs the extracted program through one short session.
#
# Usage: debian_package_test.sh CPACK_CONFIG VERSION SOURCE_DIR PRESET
# PRESET is the configure preset of this build, built again; the second build is left out, saying
# so, where this build is no preset's.
set -euo pipefail
config=$1
version=$2
source_dir=$3
preset=$4

source "$(dirname "$0")/package_test_support.sh"
source "$source_dir/scripts/lib.sh"   # lint_debian_package, which scripts/release.sh runs too
for tool in lintian strip-nondeterminism; do
    command -v $tool >/dev/null || fail "$tool is not installed (scripts/test.sh installs it)"
done

make_package "$config" "$work/package"
package=$work/package/premiers_${version}_$(dpkg --print-architecture).deb
[[ -f $package ]] || fail "cpack did not make $package: $(ls "$work/package")"
# Dated from the last commit, its modes and owners fixed, the package of one commit is the same
# whoever builds it, wherever and whenever.
if (cd "$source_dir" && cmake --list-presets=configure) | grep -F "\"$preset\"" >/dev/null; then
    build_again "$preset" "$source_dir" "$work/again"
    if ! cmp "$package" "$work/again/package/${package##*/}" >&2; then
        # Which part differs: the ar members, or the files and their modes, owners and dates.
        for made in "$package" "$work/again/package/${package##*/}"; do
            echo "$made:" >&2
            ar tv "$made" >&2
            dpkg-deb -c "$made" >&2
        done
        fail "two builds of one commit made different packages"
    fi
else
    echo "not built again: no configure preset is named $preset, as this build's folder is"
fi

lint_debian_package "$package" || fail "lintian refuses the package"

for field in Maintainer Description Depends; do
    [[ -n $(dpkg-deb --field "$package" "$field") ]] || fail "the package has no $field field"
done
[[ $(dpkg-deb --field "$package" Depends) == *libc6* ]] || fail "the computed dependencies lack libc6"

dpkg-deb -x "$package" "$work/root"
for file in usr/bin/premiers usr/share/man/man1/premiers.1.gz usr/share/doc/premiers/changelog.gz; do
    [[ -f $work/root/$file ]] || fail "the package does not install /$file"
done
# The copyright file's license paragraph gives LICENSE's terms word for word.
sed '1,/^License: Expat$/d; s/^ //; s/^\.$//' "$work/root/usr/share/doc/premiers/copyright" >"$work/terms"
sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d}' | cmp - "$work/terms" ||
    fail "the package's copyright file does not give LICENSE's terms"

run_packaged_session "$version" "$work/root/usr/bin/premiers"
[[ $(tr '\n' ' ' <f.txt) == "2 3 5 7 11 13 17 19 23 29 " ]] || fail "the save file holds $(tr '\n' ' ' <f.txt)"
