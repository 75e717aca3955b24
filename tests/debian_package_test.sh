#!/usr/bin/env bash
# Makes the Debian package with cpack, extracts it, checks what it installs and what it declares,
# and runs the extracted program through one short session.
#
# Usage: debian_package_test.sh CPACK_CONFIG VERSION
set -euo pipefail
config=$1
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

cpack --config "$config" -B "$work/package" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
package=$work/package/premiers_${version}_$(dpkg --print-architecture).deb
[[ -f $package ]] || fail "cpack did not make $package: $(ls "$work/package")"

for field in Maintainer Description Depends; do
    [[ -n $(dpkg-deb --field "$package" "$field") ]] || fail "the package has no $field field"
done
[[ $(dpkg-deb --field "$package" Depends) == *libc6* ]] || fail "the computed dependencies lack libc6"

dpkg-deb -x "$package" "$work/root"
for file in usr/bin/premiers usr/share/man/man1/premiers.1; do
    [[ -f $work/root/$file ]] || fail "the package does not install /$file"
done

mkdir "$work/session"
cd "$work/session"
status=0
printf 'n f.txt 30 2\n\n' | "$work/root/usr/bin/premiers" >console.txt || status=$?
((status == 0)) || fail "the packaged program ended with status $status"
grep -q "premiers $version - " console.txt || fail "the packaged program does not show version $version"
[[ $(tr '\n' ' ' <f.txt) == "2 3 5 7 11 13 17 19 23 29 " ]] || fail "the save file holds $(tr '\n' ' ' <f.txt)"
