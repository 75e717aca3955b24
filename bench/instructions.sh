#!/usr/bin/env bash
# Counts the instructions of whole runs under callgrind: the silent run of premiers into /dev/null
# against primesieve's count, at the same limits. A count does not move with the machine's load as
# times do, so a change to the search can be judged on one run of each. Installs valgrind and
# primesieve from Debian packages when missing and builds premiers (release preset).
#
# Prints, for each limit: the instructions of each command (every thread of the process, start-up
# included), their instructions per prime, and the ratio premiers / primesieve. Under valgrind the
# processor variants run up to AVX2, never AVX-512.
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

printf '%12s %12s %16s %16s %12s %12s %9s\n' limit primes premiers primesieve 'premiers/p' \
    'primesieve/p' ratio
for limit in "${limits[@]}"; do
    primes=$(primesieve "$limit" -c -q)
    ours=$(printf 'n\n/dev/null\n%s\n2\n\n' "$limit" | instructions_of "$premiers")
    theirs=$(instructions_of primesieve "$limit" -t1 -c </dev/null)
    [[ -n $ours && -n $theirs ]] || die "callgrind gave no count at $limit"
    awk -v l="$limit" -v n="$primes" -v a="$ours" -v b="$theirs" 'BEGIN {
        printf "%12s %12s %16s %16s %12.2f %12.2f %9.2f\n", l, n, a, b, a / n, b / n, a / b
    }'
done
