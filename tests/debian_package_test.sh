#!/usr/bin/env bash
# Makes the Debian package with cpack, twice, and checks that both give the same bytes; runs
# lintian on it; extracts it, checks what it installs and what it declares, and runs the extracted
# program through one short session.
#
# Usage: debian_package_test.sh CPACK_CONFIG VERSION SOURCE_DIR
set -euo pipefail
config=$1
version=$2
source_dir=$3

source "$(dirname "$0")/package_test_support.sh"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/test.sh installs it)"

# cpack dates the package from the last commit (packaging/source_date_epoch.cmake): two runs a
# second apart give the same bytes.
make_package "$config" "$work/package1"
sleep 1
make_package "$config" "$work/package2"
package=$work/package1/premiers_${version}_$(dpkg --print-architecture).deb
[[ -f $package ]] || fail "cpack did not make $package: $(ls "$work/package1")"
cmp "$package" "$work/package2/${package##*/}" || fail "two cpack runs made different packages"

# Errors and warnings, and the informational tags of a binary built or stripped short of Debian's rules.
lintian -I --fail-on none "$package" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.txt" "$work/lintian.err" >&2; fail "lintian failed"; }
if grep -E '^[EW]: |: (hardening-no-(bindnow|fortify-functions|pie)|binary-has-unneeded-section|unstripped-binary-or-object) ' \
    "$work/lintian.txt" >&2; then
    fail "lintian finds the package above wanting"
fi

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
