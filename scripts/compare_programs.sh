#!/usr/bin/env bash
# Runs two builds of premiers through the same dialogues and compares their console output, exit
# status and save file byte for byte: a fresh silent run and a fresh run with progress to 10^7,
# then a resume of the latter with progress to 2x10^7. Meant for a cross build under its emulator
# against the native build, for instance:
#
#   scripts/compare_programs.sh build/ci/premiers -- qemu-aarch64 -L /usr/aarch64-linux-gnu build/aarch64/premiers
#
# Each program writes about 100 MB in a temporary folder, removed at the end. Fails when any run
# differs.
#
# Usage: scripts/compare_programs.sh REFERENCE_COMMAND... -- OTHER_COMMAND...
set -euo pipefail

reference=()
other=()
seen_separator=false
for word in "$@"; do
    if [[ $word == -- ]] && ! $seen_separator; then
        seen_separator=true
        continue
    fi
    # The programs run in folders of their own: a word naming a file here is given in full.
    [[ -e $word ]] && word=$(realpath "$word")
    if $seen_separator; then other+=("$word"); else reference+=("$word"); fi
done
if ((${#reference[@]} == 0 || ${#other[@]} == 0)); then
    sed -n '/^# Usage/s/^# //p' "$0" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/reference" "$work/other"

# run SIDE NAME ANSWERS: one run of that side's program in its folder; console and status kept.
run() {
    local -n program=$1
    local status=0
    (cd "$work/$1" && printf '%b' "$3" | "${program[@]}" >"$2.console") || status=$?
    echo "$status" >"$work/$1/$2.status"
}

differences=0
# compare NAME DESCRIPTION ANSWERS: both sides run the same answers; their outputs and save files
# compared.
compare() {
    run reference "$1" "$3"
    run other "$1" "$3"
    local file verdict=same
    for file in "$1.status" "$1.console" primes.txt; do
        if ! cmp "$work/reference/$file" "$work/other/$file"; then
            verdict=different
        fi
    done
    [[ $verdict == same ]] || differences=$((differences + 1))
    printf '%-30s %s (console %s bytes, save file %s bytes, status %s)\n' \
        "$2" "$verdict" "$(stat -c %s "$work/reference/$1.console")" "$(stat -c %s "$work/reference/primes.txt")" \
        "$(cat "$work/reference/$1.status")"
    rm -f "$work"/*/"$1.console"
}

compare silent "fresh, silent, to 10^7" 'n\nprimes.txt\n10000000\n2\n\n'
compare progress "fresh, progress, to 10^7" 'n\nprimes.txt\n10000000\n1\n\n'
compare resume "resume, progress, to 2x10^7" 'o\nprimes.txt\n20000000\n1\n\n'
((differences == 0))
