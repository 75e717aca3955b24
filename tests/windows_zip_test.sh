#!/usr/bin/env bash
# Makes the Windows zip with cpack and checks what it holds: premiers.exe, needing no DLL but
# Windows' own, LICENSE.txt and LISEZMOI.txt in CR LF lines of plain ASCII; then runs the
# extracted program through one short session under the given command (wine).
#
# Usage: windows_zip_test.sh CPACK_CONFIG VERSION OBJDUMP RUNNER...
set -euo pipefail
config=$1
version=$2
objdump=$3
shift 3
runner=("$@")

source "$(dirname "$0")/package_test_support.sh"

make_package "$config" "$work/package"
zip=$work/package/premiers-$version-win64.zip
[[ -f $zip ]] || fail "cpack did not make $zip: $(ls "$work/package")"
mkdir "$work/root"
(cd "$work/root" && cmake -E tar xf "$zip")
content=$(cd "$work/root" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $content == "./LICENSE.txt ./LISEZMOI.txt ./premiers.exe " ]] || fail "the zip holds $content"

# The C runtime, the Windows API and the random numbers of the stack protector are in every
# Windows; the compiler's own DLLs (libstdc++, libgcc, libwinpthread, libssp) must be linked in.
dlls=$("$objdump" -p "$work/root/premiers.exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
[[ -n $dlls ]] || fail "$objdump finds no DLL in premiers.exe"
for dll in $dlls; do
    [[ ${dll,,} =~ ^(kernel32|msvcrt|advapi32|user32|bcrypt|ntdll)\.dll$ ]] ||
        fail "premiers.exe needs $dll, which Windows does not carry (all: $dlls)"
done

for text in LICENSE.txt LISEZMOI.txt; do
    LC_ALL=C grep -q '[^[:print:][:space:]]' "$work/root/$text" && fail "$text is not plain ASCII"
    # Every line ends with CR LF: no line feed without its carriage return, and none missing at the end.
    LC_ALL=C grep -qv $'\r$' "$work/root/$text" && fail "$text has a line without CR LF"
    [[ $(tail -c 2 "$work/root/$text" | od -An -tx1) == " 0d 0a" ]] || fail "$text does not end with CR LF"
done
grep -q "premiers $version pour Windows" "$work/root/LISEZMOI.txt" || fail "LISEZMOI.txt does not name version $version"

run_packaged_session "$version" "${runner[@]}" "$work/root/premiers.exe"
printf '%s\r\n' 2 3 5 7 11 13 17 19 23 29 | cmp -s - f.txt || fail "the save file holds $(od -c f.txt)"
