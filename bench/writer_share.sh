#!/usr/bin/env bash
# Times the silent run to a limit into a save file against the floor of writing those bytes and
# against primesieve, in rounds taking turns, and says how much of the run the recorder's thread,
# the one that writes the file, is busy. Builds premiers (release preset) and writing_floor (bench
# preset); installs primesieve and perf from Debian packages when missing.
#
# On a virtual machine, memory that a deleted file gives back may go back to the host, and the
# next big writer pays for getting it again while the kernel zeroes each new page: one command's
# figure would then hang on what ran before it. Files of several commands kept side by side make
# it worse: their pages add up past what the host has given. So every command writes the one same
# file; before the rounds, one untimed run fills the memory with it; before each command it is
# deleted and every dirty page written out (sync), untimed, so that the command takes the pages
# just given back, and pays for no other command's writing. The commands take turns, each round
# starting with the next one; the figures are medians of the rounds, the ratios taken round by
# round.
#
# Prints, for each command: the medians of wall, user and system seconds and of peak KiB; then the
# medians of the ratios premiers / primesieve, premiers / floor and, with --vs, premiers / the
# other build; then, from perf record once (perf's software clock), the recorder thread's share of
# the run's processor time and how much of its own time is inside the kernel.
#
# Usage: bench/writer_share.sh [options]
#   --limit L          the run's limit (default 4294967295)
#   --rounds N         rounds of every command (default 9)
#   --vs PREMIERS      also time another build of premiers, side by side
#   --builds-only      time premiers and the --vs build alone: no floor, no primesieve
#   --pin CPUS         run every timed command on those processors only (taskset -c CPUS), as
#                      on a machine with fewer cores
#   --dir DIR          where the save file goes, on a real disk: about 2.2 GB at the default
#                      limit, deleted at the end (default: the build root's folder)
#   --build-root DIR   build in DIR/release and DIR/bench (default: the presets' build/release
#                      and build/bench)
#
# The commands, each under /usr/bin/time, standard input and output as shown:
#   premiers            answers "n", FILE, LIMIT, "2" read from a file; console to /dev/null
#   writing_floor       BYTES WRITE_SIZE FILE: the bytes of premiers' file in writes of the size
#                       the recorder writes at most at a time: batches_a_write batches of the
#                       mean size (the file's size over its batches of 2^19 numbers)
#   primesieve LIMIT -p -t1 > FILE
set -euo pipefail
export LC_ALL=C

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

die() {
    echo "writer_share.sh: $*" >&2
    exit 1
}

limit=4294967295
rounds=9
other=
builds_only=false
pin=()
dir=
build_root=
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

while (($# > 0)); do
    case $1 in
        --limit) limit=${2:?}; shift 2 ;;
        --rounds) rounds=${2:?}; shift 2 ;;
        --vs) other=$(realpath "${2:?}"); shift 2 ;;
        --builds-only) builds_only=true; shift ;;
        --pin) pin=(taskset -c "${2:?}"); shift 2 ;;
        --dir) dir=$(realpath -m "${2:?}"); shift 2 ;;
        --build-root) build_root=$(realpath -m "${2:?}"); shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
if ! [[ $limit =~ ^[0-9]{1,10}$ ]] || ((limit < 2 || limit > 4294967295)); then
    die "limit $limit is not a 32-bit number from 2"
fi
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds needs a positive whole number"
[[ -z $other || -x $other ]] || die "--vs needs a program"

# shellcheck source=scripts/lib.sh
source "$repo/scripts/lib.sh"
need primesieve primesieve-bin
need perf linux-perf
need_file /usr/bin/time time
install_missing

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
release_dir=${build_root:-$repo/build}/release
bench_dir=${build_root:-$repo/build}/bench
(cd "$repo" && cmake --preset release -B "$release_dir" >/dev/null && cmake --preset bench -B "$bench_dir" >/dev/null)
cmake --build "$release_dir" --target premiers >/dev/null
cmake --build "$bench_dir" --target writing_floor >/dev/null
premiers=$release_dir/premiers
floor=$bench_dir/bench/writing_floor

dir=${dir:-${build_root:-$repo/build}/writer-share}
mkdir -p "$dir"
work=$(mktemp -d "$dir/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ $work != *[[:space:]]* ]] || die "the folder $work holds a blank; premiers takes one-word file names"
[[ $(stat -f -c %T "$work") != tmpfs ]] || echo "$work is in memory (tmpfs): the figures are not a disk's" >&2

# Answers to the dialogue of premiers: fresh start, save file, limit, silent display, final Enter.
answers() {
    printf 'n\n%s\n%s\n2\n\n' "$1" "$limit"
}

# The one file every command writes, and premiers' answers, read from a file as the others read
# nothing.
file=$work/save.txt
answers "$file" >"$work/answers"

# The memory filled once, and the bytes and write size of the floor.
"$premiers" <"$work/answers" >/dev/null || die "premiers failed at $limit"
bytes=$(stat -c %s "$file")
rm -f "$file"
# The recorder writes up to batches_a_write batches a call, as many as a run writer-bound takes.
batches=$(((limit + 1 + 524287) / 524288))
batches_a_write=$(sed -n 's/^inline constexpr std::size_t batches_a_write = \([0-9]*\);$/\1/p' \
    "$repo/src/search/batch_handover.hpp")
[[ $batches_a_write =~ ^[1-9][0-9]*$ ]] || die "no batches_a_write in src/search/batch_handover.hpp"
write_size=$((bytes / batches * batches_a_write))
sync

names=(premiers)
$builds_only || names+=(floor primesieve)
[[ -z $other ]] || names+=(other)

# run NAME: deletes the file the command before wrote and writes out every dirty page, untimed,
# then times the command; appends "round name wall user system peak" to the figures.
run() {
    local start end
    rm -f "$file"
    sync
    start=$EPOCHREALTIME
    case $1 in
        premiers) /usr/bin/time -f '%U %S %M' -o "$work/usage" "${pin[@]}" "$premiers" <"$work/answers" >/dev/null ;;
        other) /usr/bin/time -f '%U %S %M' -o "$work/usage" "${pin[@]}" "$other" <"$work/answers" >/dev/null ;;
        floor) /usr/bin/time -f '%U %S %M' -o "$work/usage" "${pin[@]}" "$floor" "$bytes" "$write_size" "$file" ;;
        primesieve)
            /usr/bin/time -f '%U %S %M' -o "$work/usage" "${pin[@]}" primesieve "$limit" -p -t1 </dev/null >"$file"
            ;;
    esac || die "$1 failed"
    end=$EPOCHREALTIME
    echo "$round $1 $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$work/usage")" \
        >>"$work/figures"
}

: >"$work/figures"
for ((round = 1; round <= rounds; ++round)); do
    for ((turn = 0; turn < ${#names[@]}; ++turn)); do
        run "${names[(round + turn) % ${#names[@]}]}"
    done
done

echo "Limit $limit, $rounds rounds taking turns, medians; the file $bytes bytes, the floor's writes $write_size bytes"
awk '
    function median(list, n,    i, j, t) {
        for (i = 2; i <= n; ++i) { t = list[i]; for (j = i - 1; j >= 1 && list[j] > t; --j) list[j + 1] = list[j]; list[j + 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { wall[$2, $1] = $3; user[$2, $1] = $4; sys[$2, $1] = $5; peak[$2, $1] = $6; names[$2] = 1; last = $1 > last ? $1 : last }
    END {
        printf "%-12s %8s %8s %8s %10s\n", "command", "wall s", "user s", "sys s", "peak KiB"
        for (name in names) {
            for (r = 1; r <= last; ++r) { w[r] = wall[name, r]; u[r] = user[name, r]; s[r] = sys[name, r]; p[r] = peak[name, r] }
            printf "%-12s %8.3f %8.2f %8.2f %10d\n", name, median(w, last), median(u, last), median(s, last), median(p, last)
        }
        split("primesieve floor other", against, " ")
        for (k = 1; k <= 3; ++k) {
            if (!((against[k], 1) in wall)) continue
            for (r = 1; r <= last; ++r) {
                w[r] = wall["premiers", r] / wall[against[k], r]
                c[r] = (user["premiers", r] + sys["premiers", r]) / (user[against[k], r] + sys[against[k], r])
            }
            printf "premiers / %-10s wall %.3f, processor time %.3f\n", against[k], median(w, last), median(c, last)
        }
    }' "$work/figures"

# The recorder is the program's first thread: its thread id is the process id.
rm -f "$file"
sync
if perf record -q -e cpu-clock -F 1999 -o "$work/perf.data" -- "${pin[@]}" "$premiers" <"$work/answers" >/dev/null 2>&1; then
    perf report -i "$work/perf.data" --sort pid,dso --stdio 2>/dev/null | awk '
        /^ *[0-9.]+%/ {
            share = $1; sub("%", "", share); split($2, id, ":"); thread = id[1]
            all += share; by[thread] += share; if ($3 == "[kernel.kallsyms]") kernel[thread] += share
            if (first == "" || thread + 0 < first + 0) first = thread
        }
        END {
            if (all == 0) { print "perf gave no samples"; exit }
            printf "The recorder thread: %.0f%% of the processor time, %.0f%% of its own inside the kernel\n",
                100 * by[first] / all, 100 * kernel[first] / by[first]
        }'
else
    echo "perf record could not run here: no thread shares" >&2
fi
