#!/usr/bin/env bash
# Compares premiers with general prime tools: builds the release binary, installs the other tools
# from Debian packages when they are missing, runs every command in turn for several rounds and
# writes the medians to RESULTS/table.md, a plot of time against limit to RESULTS/time_vs_limit.png,
# every measurement to RESULTS/raw.tsv and the micro-benchmarks' output to RESULTS/micro_benchmarks.txt.
# It stops with an error if a save file of premiers differs from the output of primesieve.
#
# Usage: bench/compare.sh [options]
#   --rounds N          rounds of every command (default 5)
#   --limits "L ..."    limits of the silent runs (default "1000000 10000000 100000000")
#   --full              also run to 4294967295 (all 32-bit numbers; takes a while) and time
#                       the resume of that file, which is all loading
#   --progress-limit L  limit of the progress run (default 100000000; 0 for none)
#   --skip-slow-loop    leave out the straightforward loop at 100000000 (minutes per round)
#   --build-root DIR    build in DIR/release and DIR/bench (default: build/release, from the
#                       release preset, and build/bench)
#   --results DIR       where the results go (default bench/results)
#
# The commands, each measured as wall time and peak resident memory:
#   premiers silent run     answers "n", FILE, LIMIT, "2" piped in; console to /dev/null
#   premiers progress run   the same with display choice 1; console to a file
#   primesieve LIMIT -p -t1 > FILE
#   /usr/games/primes 2 LIMIT > FILE          (BSD primes; only at 10000000 and 100000000)
#   straightforward_loop LIMIT FILE           (only at 10000000 and 100000000)
set -euo pipefail
export LC_ALL=C

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

die() {
    echo "compare.sh: $*" >&2
    exit 1
}

rounds=5
limits=(1000000 10000000 100000000)
full=false
progress_limit=100000000
skip_slow_loop=false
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

# --- Tools -------------------------------------------------------------------------------------

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

missing=()
command -v primesieve >/dev/null || missing+=(primesieve-bin)
[[ -x /usr/games/primes ]] || missing+=(bsdgames)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
[[ -x /usr/bin/time ]] || missing+=(time)
package_installed libbenchmark-dev || missing+=(libbenchmark-dev)
if ((${#missing[@]} > 0)); then
    echo "Installing ${missing[*]}"
    as_root=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null || die "need root or sudo to install ${missing[*]}"
        as_root=(sudo)
    fi
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# --- Build -------------------------------------------------------------------------------------

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
if [[ -n $build_root ]]; then
    release_dir=$build_root/release
    bench_dir=$build_root/bench
    (cd "$repo" && cmake --preset release -B "$release_dir")
else
    release_dir=$repo/build/release
    bench_dir=$repo/build/bench
    (cd "$repo" && cmake --preset release)
fi
cmake --build "$release_dir" --target premiers
cmake -S "$repo" -B "$bench_dir" -DCMAKE_BUILD_TYPE=Release -DPREMIERS_BUILD_BENCHMARKS=ON -DPREMIERS_BUILD_TESTS=OFF
cmake --build "$bench_dir" --target straightforward_loop premiers_benchmarks
premiers=$release_dir/premiers
loop=$bench_dir/bench/straightforward_loop

# --- Measurements ------------------------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/premiers-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ $work != *[[:space:]]* ]] || die "the work folder $work holds a blank; premiers takes one-word file names"
mkdir -p "$results"
raw=$results/raw.tsv
printf 'round\tcommand\tlimit\tseconds\tpeak_kib\n' >"$raw"
declare -A prime_count file_bytes
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Before each command: dirty pages written out and, where allowed (root), the page cache
# emptied, so that no command pays for the writing or the memory of the one before; kept when
# warm is set, for a command that reads a file as it would right after it was written.
settle() {
    sync
    if [[ -z ${warm:-} && -w /proc/sys/vm/drop_caches ]]; then
        echo 3 >/proc/sys/vm/drop_caches
    fi
}

# measure COMMAND_NAME LIMIT STDOUT PROGRAM ARGS...: runs the program with this script's
# standard input and records its wall time and peak resident memory.
measure() {
    settle
    local name=$1 limit=$2 output=$3 start end
    shift 3
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$output" || die "$name failed at $limit (exit status $?)"
    end=$EPOCHREALTIME
    printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$name" "$limit" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')" "$(tail -n 1 "$work/peak")" >>"$raw"
    echo "  $name $limit: $(tail -n 1 "$raw" | cut -f4) s"
}

# check_against_reference COMMAND_NAME LIMIT FILE: the file must hold primesieve's bytes.
check_against_reference() {
    cmp "$3" "$work/reference" >&2 || die "$1 at $2 wrote a file that differs from primesieve's output"
    rm -f "$3"
}

# Answers to the dialogue of premiers: fresh start, save file, limit, display choice, final Enter.
answers() {
    printf 'n\n%s\n%s\n%s\n\n' "$1" "$2" "$3"
}

run_primesieve() {
    measure primesieve "$1" "$work/reference" primesieve "$1" -p -t1 </dev/null
}

run_premiers_silent() {
    answers "$work/premiers.txt" "$1" 2 | measure premiers_silent "$1" /dev/null "$premiers"
}

for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds"
    # What starting a command through the measurement costs, included in every time below.
    measure start_cost 0 /dev/null true </dev/null
    for limit in "${limits[@]}"; do
        # Who runs first finds the machine in another state (memory and disk caches), so the two
        # main commands take turns at running first.
        if ((round % 2 == 1)); then
            run_primesieve "$limit"
            run_premiers_silent "$limit"
        else
            run_premiers_silent "$limit"
            run_primesieve "$limit"
        fi
        if [[ -z ${prime_count[$limit]:-} ]]; then
            prime_count[$limit]=$(wc -l <"$work/reference")
        fi
        if ((limit == 4294967295)); then
            # Resuming the whole 32-bit file: the load is all the work, nothing is left to find.
            printf 'o\n%s\n4294967295\n2\n\n' "$work/premiers.txt" | warm=1 measure premiers_load "$limit" /dev/null "$premiers"
            file_bytes[$limit]=$(stat -c %s "$work/premiers.txt")
        fi
        check_against_reference premiers_silent "$limit" "$work/premiers.txt"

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
        rm -f "$work/reference"
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Micro-benchmarks"
"$bench_dir/bench/premiers_benchmarks" >"$results/micro_benchmarks.txt"

# --- Table -------------------------------------------------------------------------------------

# Medians of each command at each limit: "command limit seconds peak_kib".
median_of_column() {
    tail -n +2 "$raw" | sort -t$'\t' -k2,2 -k3,3n -k"$1,$1"g |
        awk -F'\t' -v column="$1" '
            function flush() {
                if (n > 0) print key, (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
            }
            $2 " " $3 != key { flush(); key = $2 " " $3; n = 0 }
            { v[++n] = $column }
            END { flush() }'
}
declare -A seconds peak_kib
while read -r name limit value; do seconds[$name,$limit]=$value; done < <(median_of_column 4)
while read -r name limit value; do peak_kib[$name,$limit]=$value; done < <(median_of_column 5)

# calc FORMAT EXPRESSION: awk arithmetic on the numbers in the expression.
calc() {
    awk "BEGIN { printf \"$1\", $2 }"
}
# time_cell COMMAND LIMIT: the median time, or a dash when the command was not run there.
time_cell() {
    local value=${seconds[$1,$2]:-}
    [[ -n $value ]] && calc '%.3f' "$value" || printf '–'
}
# ratio_cell COMMAND OTHER_COMMAND LIMIT: the ratio of their median times, or a dash.
ratio_cell() {
    local a=${seconds[$1,$3]:-} b=${seconds[$2,$3]:-}
    [[ -n $a && -n $b ]] && calc '%.2f' "$a / $b" || printf '–'
}
# Targets: premiers silent at most half of primesieve's time from 10^8 on, the progress run at
# most 3 times the silent run, the peak memory at most 4.5 bytes per prime found plus 64 MiB.
verdict() {
    if [[ $1 != – ]]; then
        calc '%s' "($1 <= $2) ? \"yes\" : \"NO\""
    fi
}
memory_target_kib() {
    calc '%.0f' "(4.5 * ${prime_count[$1]} + 64 * 1048576) / 1024"
}

commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! git -C "$repo" diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null; then
    commit+=" with changes to the program not yet committed"
fi

table=$results/table.md
{
    echo "# premiers against other prime tools"
    echo
    echo "Medians of $rounds run(s) of each command, the commands taking turns, on $(date -u +%Y-%m-%d) on $(nproc) cores of" \
        "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') (load average" \
        "before: $load_before, after: $load_after). premiers at commit $commit;" \
        "$(primesieve --version | head -n 1 | cut -d, -f1). Times are wall-clock seconds, including" \
        "$(calc '%.1f' "${seconds[start_cost,0]} * 1000") ms for starting a command (the median time of \`true\`);" \
        "every output file was checked byte for byte against primesieve's. Before each command the page cache" \
        "is written out and emptied (as root), and premiers and primesieve take turns at running first."
    echo
    echo "## Time"
    echo
    echo "| limit | primes | premiers silent (s) | primesieve -t1 (s) | premiers / primesieve | at most 0.5 | BSD primes (s) | straightforward loop (s) | loop / premiers |"
    echo "|---:|---:|---:|---:|---:|:---:|---:|---:|---:|"
    for limit in "${limits[@]}"; do
        ratio=$(ratio_cell premiers_silent primesieve "$limit")
        target=–
        ((limit >= 100000000)) && target=$(verdict "$ratio" 0.5)
        echo "| $limit | ${prime_count[$limit]} | $(time_cell premiers_silent "$limit") | $(time_cell primesieve "$limit")" \
            "| $ratio | $target | $(time_cell bsd_primes "$limit") | $(time_cell straightforward_loop "$limit")" \
            "| $(ratio_cell straightforward_loop premiers_silent "$limit") |"
    done
    if [[ -n ${seconds[premiers_progress,$progress_limit]:-} ]]; then
        echo
        echo "| progress run to | progress, console to a file (s) | silent (s) | progress / silent | at most 3 |"
        echo "|---:|---:|---:|---:|:---:|"
        ratio=$(ratio_cell premiers_progress premiers_silent "$progress_limit")
        echo "| $progress_limit | $(time_cell premiers_progress "$progress_limit") | $(time_cell premiers_silent "$progress_limit")" \
            "| $ratio | $(verdict "$ratio" 3) |"
    fi
    if [[ -n ${seconds[premiers_load,4294967295]:-} ]]; then
        echo
        echo "## Loading the save file of every 32-bit prime (resume)"
        echo
        echo "Targets: at least 400 MB/s; peak memory at most 4.5 bytes per prime loaded plus 64 MiB. The file is" \
            "read from the page cache, as right after the run that wrote it."
        echo
        echo "| file (MB) | time (s) | MB/s | at least 400 | peak (MB) | target (MB) | at most 1 |"
        echo "|---:|---:|---:|:---:|---:|---:|:---:|"
        bytes=${file_bytes[4294967295]}
        speed=$(calc '%.0f' "$bytes / 1e6 / ${seconds[premiers_load,4294967295]}")
        peak=${peak_kib[premiers_load,4294967295]}
        target=$(memory_target_kib 4294967295)
        echo "| $(calc '%.0f' "$bytes / 1e6") | $(time_cell premiers_load 4294967295) | $speed" \
            "| $(calc '%s' "($speed >= 400) ? \"yes\" : \"NO\"") | $(calc '%.1f' "$peak * 1024 / 1e6")" \
            "| $(calc '%.1f' "$target * 1024 / 1e6") | $(verdict "$(calc '%.2f' "$peak / $target")" 1) |"
    fi
    echo
    echo "## Peak memory of the silent run"
    echo
    echo "Target: 4.5 bytes per prime found plus 64 MiB. MB here are 10^6 bytes."
    echo
    echo "| limit | premiers peak (MB) | target (MB) | peak / target | at most 1 | primesieve peak (MB) |"
    echo "|---:|---:|---:|---:|:---:|---:|"
    for limit in "${limits[@]}"; do
        peak=${peak_kib[premiers_silent,$limit]}
        target=$(memory_target_kib "$limit")
        ratio=$(calc '%.2f' "$peak / $target")
        echo "| $limit | $(calc '%.1f' "$peak * 1024 / 1e6") | $(calc '%.1f' "$target * 1024 / 1e6") | $ratio" \
            "| $(verdict "$ratio" 1) | $(calc '%.1f' "${peak_kib[primesieve,$limit]} * 1024 / 1e6") |"
    done
} >"$table"

# --- Plot --------------------------------------------------------------------------------------

plotted=(premiers_silent premiers_progress primesieve bsd_primes straightforward_loop)
data=$work/time_vs_limit.dat
{
    printf '"limit"'
    printf ' "%s"' "premiers, silent" "premiers, progress" "primesieve -t1" "BSD primes" "straightforward loop"
    echo
    for limit in "${limits[@]}"; do
        printf '%s' "$limit"
        for name in "${plotted[@]}"; do printf ' %s' "${seconds[$name,$limit]:--}"; done
        echo
    done
} >"$data"
# One curve for each command that was run at some limit.
plot_clauses() {
    local column=2 name limit separator=
    for name in "${plotted[@]}"; do
        for limit in "${limits[@]}"; do
            if [[ -n ${seconds[$name,$limit]:-} ]]; then
                printf "%s'%s' using 1:%d with linespoints lw 2 pt 7 lt %d title columnheader(%d)" \
                    "$separator" "$data" "$column" "$((column - 1))" "$column"
                separator=', '
                break
            fi
        done
        ((column += 1))
    done
}
gnuplot <<EOF
set terminal pngcairo size 900,600 enhanced font ',11'
set output '$results/time_vs_limit.png'
set title 'Writing every prime up to the limit to a file (median of $rounds run(s))'
set logscale xy
set format x '10^{%L}'
set format y '%g'
set xrange [${limits[0]} / 2 : ${limits[-1]} * 2]
set xlabel 'limit'
set ylabel 'wall time (s)'
set key top left
set grid
set datafile missing '-'
set linetype 1 lc rgb '#6a1b9a'
set linetype 2 lc rgb '#2e7d32'
set linetype 3 lc rgb '#1565c0'
set linetype 4 lc rgb '#ef6c00'
set linetype 5 lc rgb '#c62828'
plot $(plot_clauses)
EOF

cat "$table"
echo
echo "Written: $table, $results/time_vs_limit.png, $raw, $results/micro_benchmarks.txt"
