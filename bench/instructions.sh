#!/usr/bin/env bash
# Counts the instructions of whole runs under callgrind: the silent run of premiers into /dev/null
# against primesieve's count, at the same limits. A count does not move with the machine's load as
# times do, so a change to the search can be judged on one run of each. Installs valgrind and
# primesieve from Debian packages when missing and builds premiers (release preset).
#
# Prints, for each limit: the instructions of each command (every thread of the process, start-up
# included), their instructions per prime, the ratio premiers / primesieve, and the instructions of
# premiers' sieve alone (block_sieve::sieve_block and all it calls) with their ratio to primesieve's
# whole count, and the instructions a prime of the save file's decimal text (write_chunk_lines and
# all it calls); then, at 3x10^8 and 4294967295, those figures against the targets of
# bench/targets.sh. Under valgrind the processor variants run up to AVX2, never AVX-512.
#
# Usage: bench/instructions.sh [options]
#   --limits "L ..."    the limits (default "100000000 300000000"; 4294967295 takes several minutes)
#   --build-root DIR    build in DIR/release (default: the preset's build/release)
#
# The commands, each under valgrind --tool=callgrind:
#   premiers silent run     answers "n", /dev/null, LIMIT, "2" piped in; console to /dev/null
#   primesieve LIMIT -t1 -c
set -euo pipefail
export LC_ALL=C

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

die() {
    echo "instructions.sh: $*" >&2
    exit 1
}

limits=(100000000 300000000)
build_root=
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

while (($# > 0)); do
    case $1 in
        --limits) read -r -a limits <<<"${2:?}"; shift 2 ;;
        --build-root) build_root=$(realpath -m "${2:?}"); shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
((${#limits[@]} > 0)) || die "no limit given"
for limit in "${limits[@]}"; do
    if ! [[ $limit =~ ^[0-9]{1,10}$ ]] || ((limit < 2 || limit > 4294967295)); then
        die "limit $limit is not a 32-bit number from 2"
    fi
done

# shellcheck source=scripts/lib.sh
source "$repo/scripts/lib.sh"
# shellcheck source=bench/targets.sh
source "$repo/bench/targets.sh"
need valgrind valgrind
need primesieve primesieve-bin
install_missing

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
release_dir=${build_root:-$repo/build}/release
(cd "$repo" && cmake --preset release -B "$release_dir" >/dev/null)
cmake --build "$release_dir" --target premiers >/dev/null
premiers=$release_dir/premiers

# callgrind's profiles go to a folder of the script's own, removed at the end.
work=$(mktemp -d "${TMPDIR:-/tmp}/premiers-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT

# instructions_of PROGRAM ARGS...: runs the program under callgrind, with this script's standard
# input and its output to /dev/null, and prints the instructions it executed.
instructions_of() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" --log-file="$work/log" \
        "$@" >/dev/null || die "$* failed under callgrind (exit status $?)"
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/log"
}

# inclusive_instructions PATTERN: the instructions of the first function matching PATTERN and all
# it calls in callgrind's last profile.
inclusive_instructions() {
    callgrind_annotate --inclusive=yes "$work/callgrind.out" |
        awk -v pattern="$1" '$0 ~ pattern { gsub(",", "", $1); print $1; exit }'
}

marks=()
printf '%12s %12s %16s %16s %12s %12s %9s %16s %9s %9s\n' limit primes premiers primesieve 'premiers/p' \
    'primesieve/p' ratio 'premiers sieve' 'sieve/ps' 'text/p'
for limit in "${limits[@]}"; do
    primes=$(primesieve "$limit" -c -q)
    ours=$(printf 'n\n/dev/null\n%s\n2\n\n' "$limit" | instructions_of "$premiers")
    sieve=$(inclusive_instructions 'block_sieve::sieve_block\\(')
    text=$(inclusive_instructions 'write_chunk_lines\\(')
    theirs=$(instructions_of primesieve "$limit" -t1 -c </dev/null)
    [[ -n $ours && -n $theirs && -n $sieve && -n $text ]] || die "callgrind gave no count at $limit"
    awk -v l="$limit" -v n="$primes" -v a="$ours" -v b="$theirs" -v s="$sieve" -v t="$text" 'BEGIN {
        printf "%12s %12s %16s %16s %12.2f %12.2f %9.2f %16s %9.2f %9.2f\n", l, n, a, b, a / n, b / n, a / b, s, s / b, t / n
    }'
    if ((limit == 300000000)); then
        marks+=("$(awk -v a="$ours" -v n="$primes" -v t="$max_instructions_per_prime_3e8" 'BEGIN {
            printf "To 300000000: %.2f instructions a prime, at most %s: %s", a / n, t, a / n <= t ? "yes" : "NO"
        }')")
    fi
    if ((limit == 4294967295)); then
        marks+=("$(awk -v t="$text" -v n="$primes" -v m="$max_text_instructions_per_prime" 'BEGIN {
            printf "To 4294967295: the decimal text %.2f instructions a prime, at most %s: %s", t / n, m, t / n <= m ? "yes" : "NO"
        }')")
        marks+=("$(awk -v s="$sieve" -v b="$theirs" -v t="$max_sieve_over_primesieve_full" 'BEGIN {
            printf "To 4294967295: the sieve %.2f times primesieve'"'"'s count, at most %s: %s", s / b, t, s / b <= t ? "yes" : "NO"
        }')")
    fi
done
for mark in "${marks[@]}"; do
    echo "$mark"
done
