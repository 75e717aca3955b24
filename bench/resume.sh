#!/usr/bin/env bash
# Times the resume of the save file of every 32-bit prime, which is all loading (nothing is left
# to find), against `wc -l` of the same file, both reading it from the page cache, in rounds that
# take turns; prints the medians and the median of the rounds' ratios, held to max_load_over_wc of
# bench/targets.sh. With --also, another build of premiers (an older commit, say) takes its turn
# in the same rounds.
#
# The file (2.18 GB) is made once, by premiers itself, reused by every round and deleted at the
# end, however the script ends. On a virtual machine, memory freed by emptying the page cache or
# deleting a big file may go back to the host, and the next big writer then pays to get it back,
# as its pages are cleared again: nothing here empties the cache or deletes a file between the
# timings, the file is read through once before them, and a first round goes uncounted.
#
# Usage: bench/resume.sh [options]
#   --rounds N        counted rounds (default 15)
#   --premiers PATH   the program timed (default: built here with the release preset)
#   --also PATH       another build of premiers, timed in the same rounds
#   --folder DIR      where the file is made (default: TMPDIR, else /tmp); 2.2 GB free needed
#   --pin CPUS        runs every command on these processors only (taskset -c CPUS)
set -euo pipefail
export LC_ALL=C

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

die() {
    echo "resume.sh: $*" >&2
    exit 1
}

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=15
premiers=
also=
folder=${TMPDIR:-/tmp}
pin=()
while (($# > 0)); do
    case $1 in
        --rounds) rounds=${2:?}; shift 2 ;;
        --premiers) premiers=$(realpath "${2:?}"); shift 2 ;;
        --also) also=$(realpath "${2:?}"); shift 2 ;;
        --folder) folder=${2:?}; shift 2 ;;
        --pin) pin=(taskset -c "${2:?}"); shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds needs a positive whole number"
[[ -x /usr/bin/time ]] || "$repo/scripts/install_packages.sh" time
# shellcheck source=bench/targets.sh
source "$repo/bench/targets.sh"

if [[ -z $premiers ]]; then
    (cd "$repo" && cmake --preset release >/dev/null)
    cmake --build "$repo/build/release" --target premiers
    premiers=$repo/build/release/premiers
fi

work=$(mktemp -d "$folder/premiers-resume.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
[[ $work != *[[:space:]]* ]] || die "the work folder $work holds a blank; premiers takes one-word file names"
file=$work/premiers.txt

echo "Making the file of every 32-bit prime with $premiers"
printf 'n\n%s\n4294967295\n2\n\n' "$file" | "$premiers" >/dev/null || die "the run that makes the file failed"
size=$(stat -c %s "$file")
((size == 2178719347)) || die "the file holds $size bytes, not 2178719347"
# Into the page cache, once: every command after reads it from there.
cat "$file" >/dev/null

# timed NAME PROGRAM ARGS...: runs the program with this script's standard input; appends its wall
# time, user and system seconds and peak resident KiB to NAME's figures.
timed() {
    local name=$1 start end user system peak
    shift
    start=$EPOCHREALTIME
    "${pin[@]}" /usr/bin/time -f '%U %S %M' -o "$work/usage" "$@" >/dev/null || die "$name failed (exit status $?)"
    end=$EPOCHREALTIME
    read -r user system peak < <(tail -n 1 "$work/usage")
    printf '%s %s %s %s\n' "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')" \
        "$user" "$system" "$peak" >>"$work/$name"
}

# resume PROGRAM NAME: the resume to 4294967295, which finds nothing more and writes nothing.
resume() {
    printf 'o\n%s\n4294967295\n2\n\n' "$file" | timed "$2" "$1"
    (($(stat -c %s "$file") == size)) || die "$2 changed the file"
}

commands=(wc premiers)
[[ -z $also ]] || commands+=(also)
run_command() {
    case $1 in
        wc) timed wc wc -l "$file" </dev/null ;;
        premiers) resume "$premiers" premiers ;;
        also) resume "$also" also ;;
    esac
}

echo "Round 0 (not counted), then $rounds rounds, each command in turn, a different one first each round"
for ((round = 0; round <= rounds; round++)); do
    for ((turn = 0; turn < ${#commands[@]}; turn++)); do
        run_command "${commands[(round + turn) % ${#commands[@]}]}"
    done
    if ((round == 0)); then
        for command in "${commands[@]}"; do rm -f "$work/$command"; done
    fi
done

# median FILE COLUMN: the median of that column of FILE.
median() {
    cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# ratio_median A B: the median of the rounds' wall-time ratios A / B.
ratio_median() {
    paste -d' ' <(cut -d' ' -f1 "$work/$1") <(cut -d' ' -f1 "$work/$2") | awk '{ print $1 / $2 }' >"$work/ratios"
    median "$work/ratios" 1
}

echo
printf '%-9s %8s %8s %8s %9s\n' command 'wall s' 'user s' 'system s' 'peak MB'
for command in "${commands[@]}"; do
    printf '%-9s %8.3f %8.3f %8.3f %9.1f\n' "$command" "$(median "$work/$command" 1)" "$(median "$work/$command" 2)" \
        "$(median "$work/$command" 3)" "$(awk -v k="$(median "$work/$command" 4)" 'BEGIN { print k * 1024 / 1e6 }')"
done
echo
over_wc=$(ratio_median premiers wc)
verdict=$(awk -v r="$over_wc" -v m="$max_load_over_wc" 'BEGIN { print (r <= m ? "yes" : "NO") }')
printf 'resume / wc -l, wall, median of the rounds: %.3f (at most %s: %s)\n' "$over_wc" "$max_load_over_wc" "$verdict"
if [[ -n $also ]]; then
    printf 'other build / wc -l: %.3f; resume / other build: %.3f\n' "$(ratio_median also wc)" \
        "$(ratio_median premiers also)"
fi
