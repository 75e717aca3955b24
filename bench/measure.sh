#!/usr/bin/env bash
# Measures premiers against general prime tools and writes the raw figures; bench/report.sh then
# makes the table and the plot from them. Installs the other tools from Debian packages when
# missing, builds premiers (release preset) and the straightforward loop and micro-benchmarks
# (bench preset), and runs every command in turn for several rounds. Stops with an error if a
# save file of premiers differs from the output of primesieve.
#
# Writes to RESULTS:
#   raw.tsv               every run: round, command, limit, wall, user and system seconds, peak KiB
#   conditions.tsv        how they were taken: machine, load, commit, page cache, prime counts
#   micro_benchmarks.txt  the output of the micro-benchmarks
#
# Usage: bench/measure.sh [options]
#   --rounds N          rounds of every command (default 5)
#   --limits "L ..."    limits of the silent runs (default "1000000 10000000 100000000 1000000000")
#   --full              also run to 4294967295 (all 32-bit numbers; takes a while) and time
#                       the resume of that file, which is all loading
#   --progress-limit L  limit of the progress run (default 100000000; 0 for none)
#   --skip-slow-loop    leave out the straightforward loop at 100000000 (minutes per round)
#   --warm              leave the page cache as it is; by default it is emptied before each
#                       command when that is allowed (as root)
#   --build-root DIR    build in DIR/release and DIR/bench (default: the presets' build/release
#                       and build/bench)
#   --results DIR       where the figures go (default bench/results)
#
# The commands, each measured as wall time, processor time and peak resident memory:
#   premiers silent run     answers "n", FILE, LIMIT, "2" piped in; console to /dev/null
#   premiers progress run   the same with display choice 1; console to a file
#   premiers load           (--full) resuming the file of every 32-bit prime, page cache warm
#   wc -l                   (--full) counting the lines of that file, page cache warm
# With --full, once: an unlimited run from a fresh start and the resume of its file, each under
# the address-space limit of bench/targets.sh (prlimit --as); whether they got through goes to
# conditions.tsv.
#   primesieve LIMIT -p -t1 > FILE
#   /usr/games/primes 2 LIMIT > FILE          (BSD primes; only at 10000000 and 100000000)
#   straightforward_loop LIMIT FILE           (only at 10000000 and 100000000)
set -euo pipefail
export LC_ALL=C

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

die() {
    echo "measure.sh: $*" >&2
    exit 1
}

rounds=5
limits=(1000000 10000000 100000000 1000000000)
full=false
progress_limit=100000000
skip_slow_loop=false
warm_cache=false
build_root=
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
results=$repo/bench/results

while (($# > 0)); do
    case $1 in
        --rounds) rounds=${2:?}; shift 2 ;;
        --limits) read -r -a limits <<<"${2:?}"; shift 2 ;;
        --full) full=true; shift ;;
        --progress-limit) progress_limit=${2:?}; shift 2 ;;
        --skip-slow-loop) skip_slow_loop=true; shift ;;
        --warm) warm_cache=true; shift ;;
        --build-root) build_root=$(realpath -m "${2:?}"); shift 2 ;;
        --results) results=$(realpath -m "${2:?}"); shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
if $full; then
    limits+=(4294967295)
fi
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds needs a positive whole number"
for limit in "${limits[@]}" "$progress_limit"; do
    if ! [[ $limit =~ ^[0-9]{1,10}$ ]] || ((limit > 4294967295)); then
        die "limit $limit is not a 32-bit number"
    fi
done
((${#limits[@]} > 0)) || die "no limit given"
mapfile -t limits < <(printf '%s\n' "${limits[@]}" | sort -nu)
if ((progress_limit > 0)) && [[ " ${limits[*]} " != *" $progress_limit "* ]]; then
    die "the progress run is made at one of the limits; $progress_limit is not among ${limits[*]}"
fi

# BSD primes and the straightforward loop are measured at these limits only.
peer_limits=" 10000000 100000000 "
slow_loop_limit=100000000

# --- Tools and build ---------------------------------------------------------------------------

# shellcheck source=bench/targets.sh
source "$repo/bench/targets.sh"

missing=()
command -v prlimit >/dev/null || missing+=(util-linux)
command -v primesieve >/dev/null || missing+=(primesieve-bin)
[[ -x /usr/games/primes ]] || missing+=(bsdgames)
[[ -x /usr/bin/time ]] || missing+=(time)
[[ -f /usr/include/benchmark/benchmark.h ]] || missing+=(libbenchmark-dev)
"$repo/scripts/install_packages.sh" "${missing[@]}"

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
release_dir=${build_root:-$repo/build}/release
bench_dir=${build_root:-$repo/build}/bench
(cd "$repo" && cmake --preset release -B "$release_dir" && cmake --preset bench -B "$bench_dir")
cmake --build "$release_dir" --target premiers
cmake --build "$bench_dir" --target straightforward_loop premiers_benchmarks
premiers=$release_dir/premiers
loop=$bench_dir/bench/straightforward_loop

# --- Measurements ------------------------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/premiers-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ $work != *[[:space:]]* ]] || die "the work folder $work holds a blank; premiers takes one-word file names"
mkdir -p "$results"
raw=$results/raw.tsv
printf 'round\tcommand\tlimit\twall_s\tuser_s\tsystem_s\tpeak_kib\n' >"$raw"
conditions=$results/conditions.tsv
printf 'key\tvalue\n' >"$conditions"
# note KEY VALUE: one line of conditions.tsv.
note() {
    printf '%s\t%s\n' "$1" "$2" >>"$conditions"
}

if $warm_cache; then
    page_cache="left warm (--warm)"
elif [[ -w /proc/sys/vm/drop_caches ]]; then
    page_cache="emptied before each command"
else
    page_cache="left warm (emptying it needs root)"
    echo "Not root: the page cache is left as it is between commands" >&2
fi
note load_before "$(cut -d' ' -f1-3 /proc/loadavg)"

# Before each command: dirty pages written out and, unless the cache stays warm, the page cache
# emptied, so that no command pays for the writing or the memory of the one before. Nothing is
# done when keep_cache is set, for a command that reads a file right after it was written: the
# file is deleted after it unwritten, since on a virtual machine a file written out to the disk
# takes the host's memory, and the next big writer pays for getting it back.
settle() {
    if [[ -n ${keep_cache:-} ]]; then
        return
    fi
    sync
    if [[ $page_cache == emptied* ]]; then
        echo 3 >/proc/sys/vm/drop_caches
    fi
}

# measure COMMAND_NAME LIMIT STDOUT PROGRAM ARGS...: runs the program with this script's
# standard input and records its wall time, processor time and peak resident memory.
measure() {
    settle
    local name=$1 limit=$2 output=$3 start end
    shift 3
    start=$EPOCHREALTIME
    /usr/bin/time -f '%U %S %M' -o "$work/usage" "$@" >"$output" || die "$name failed at $limit (exit status $?)"
    end=$EPOCHREALTIME
    local user system peak
    read -r user system peak < <(tail -n 1 "$work/usage")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$name" "$limit" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')" "$user" "$system" "$peak" >>"$raw"
    echo "  $name $limit: $(tail -n 1 "$raw" | cut -f4) s"
}

# The checksum of primesieve's output at each limit, and its count of primes. Only one command's
# file is kept at a time: files side by side would add up past the memory the host has given a
# virtual machine, and the command after them would pay for the kernel zeroing new pages.
declare -A reference_sum prime_count

sum_of() {
    sha256sum <"$1" | cut -d' ' -f1
}

# check_against_reference COMMAND_NAME LIMIT FILE: the file must hold primesieve's bytes.
check_against_reference() {
    [[ $(sum_of "$3") == "${reference_sum[$2]}" ]] || die "$1 at $2 wrote a file that differs from primesieve's output"
    rm -f "$3"
}

# Answers to the dialogue of premiers: fresh start, save file, limit, display choice, final Enter.
answers() {
    printf 'n\n%s\n%s\n%s\n\n' "$1" "$2" "$3"
}

run_primesieve() {
    measure primesieve "$1" "$work/reference" primesieve "$1" -p -t1 </dev/null
    if [[ -z ${reference_sum[$1]:-} ]]; then
        reference_sum[$1]=$(sum_of "$work/reference")
        prime_count[$1]=$(wc -l <"$work/reference")
        note "primes:$1" "${prime_count[$1]}"
        note "file_bytes:$1" "$(stat -c %s "$work/reference")"
    elif [[ $(sum_of "$work/reference") != "${reference_sum[$1]}" ]]; then
        die "primesieve at $1 wrote another file than in the first round"
    fi
    rm -f "$work/reference"
}

run_premiers_silent() {
    answers "$work/premiers.txt" "$1" 2 | measure premiers_silent "$1" /dev/null "$premiers"
}

# address_space_check NAME ANSWERS EXPECTED_TEXT: runs premiers under the address-space limit and
# notes whether its console ended with the expected text.
address_space_check() {
    local outcome=failed
    settle
    if printf '%s\n\n' "$2" | prlimit --as="$address_space_limit_bytes" -- "$premiers" >"$work/console.txt" &&
        grep -q "$3" "$work/console.txt"; then
        outcome=reached
    fi
    note "address_space:$1" "$outcome"
    echo "  $1 under prlimit --as=$address_space_limit_bytes: $outcome"
    rm -f "$work/console.txt"
}

if $full; then
    echo "Address space"
    address_space_check unlimited_run "$(printf 'n\n%s\n0\n\n' "$work/premiers.txt")" \
        "Tous les nombres sur 32 bits ont ete testes"
    address_space_check resume "$(printf 'o\n%s\n4294967295\n2\n\n' "$work/premiers.txt")" \
        "Fichier en memoire : operation reussie"
    rm -f "$work/premiers.txt"
fi

# The silent run, then at 4294967295 the resume of its file against wc -l of it, then the check
# of its bytes.
premiers_turn() {
    run_premiers_silent "$1"
    if (($1 == 4294967295)); then
        # Resuming the whole 32-bit file: the load is all the work, nothing is left to find.
        # Reading the same lines with wc -l is the floor it is held to; the two take turns.
        for turn in $((round % 2)) $((1 - round % 2)); do
            if ((turn == 1)); then
                printf 'o\n%s\n4294967295\n2\n\n' "$work/premiers.txt" |
                    keep_cache=1 measure premiers_load "$1" /dev/null "$premiers"
            else
                keep_cache=1 measure wc_lines "$1" /dev/null wc -l "$work/premiers.txt" </dev/null
            fi
        done
    fi
    check_against_reference premiers_silent "$1" "$work/premiers.txt"
}

for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds"
    # What starting a command through the measurement costs, included in every time below.
    measure start_cost 0 /dev/null true </dev/null
    for limit in "${limits[@]}"; do
        # Who runs first finds the machine in another state (memory and disk caches), so the two
        # main commands take turns at running first. The first round's primesieve runs first: its
        # output is what the others are checked against.
        if ((round % 2 == 1)); then
            run_primesieve "$limit"
            premiers_turn "$limit"
        else
            premiers_turn "$limit"
            run_primesieve "$limit"
        fi

        if ((limit == progress_limit)); then
            answers "$work/premiers.txt" "$limit" 1 |
                measure premiers_progress "$limit" "$work/console.txt" "$premiers"
            check_against_reference premiers_progress "$limit" "$work/premiers.txt"
            rm -f "$work/console.txt"
        fi

        if [[ $peer_limits == *" $limit "* ]]; then
            measure bsd_primes "$limit" "$work/primes.txt" /usr/games/primes 2 "$limit" </dev/null
            check_against_reference bsd_primes "$limit" "$work/primes.txt"
            if ! { $skip_slow_loop && ((limit == slow_loop_limit)); }; then
                measure straightforward_loop "$limit" /dev/null "$loop" "$limit" "$work/loop.txt" </dev/null
                check_against_reference straightforward_loop "$limit" "$work/loop.txt"
            fi
        fi
    done
done

commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! git -C "$repo" diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null; then
    commit+=" with changes to the program not yet committed"
fi
note load_after "$(cut -d' ' -f1-3 /proc/loadavg)"
note date "$(date -u +%Y-%m-%d)"
note cores "$(nproc)"
note cpu "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
note commit "$commit"
note primesieve "$(primesieve --version | head -n 1 | cut -d, -f1)"
note rounds "$rounds"
note progress_limit "$progress_limit"
note page_cache "$page_cache"

echo "Micro-benchmarks"
"$bench_dir/bench/premiers_benchmarks" >"$results/micro_benchmarks.txt"
echo "Written: $raw, $conditions, $results/micro_benchmarks.txt; bench/report.sh makes the table and the plot"
