#!/usr/bin/env bash
# Makes RESULTS/table.md (medians, ratios, and each figure marked against the targets of
# bench/targets.sh) and RESULTS/time_vs_limit.png (time against limit) from the raw figures
# bench/measure.sh wrote there. Installs gnuplot from Debian when missing.
#
# Usage: bench/report.sh [RESULTS, default bench/results]
set -euo pipefail
export LC_ALL=C

case ${1:-} in
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "report.sh: unknown option $1 (usage: bench/report.sh [RESULTS])" >&2; exit 2 ;;
esac

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
results=$(realpath -m "${1:-$repo/bench/results}")
raw=$results/raw.tsv
[[ -f $raw && -f $results/conditions.tsv ]] || {
    echo "report.sh: no raw figures in $results; run bench/measure.sh first" >&2
    exit 1
}
# shellcheck source=bench/targets.sh
source "$repo/bench/targets.sh"
command -v gnuplot >/dev/null || "$repo/scripts/install_packages.sh" gnuplot-nox

declare -A condition
while IFS=$'\t' read -r key value; do condition[$key]=$value; done < <(tail -n +2 "$results/conditions.tsv")
rounds=${condition[rounds]}
progress_limit=${condition[progress_limit]}
mapfile -t limits < <(tail -n +2 "$raw" | awk -F'\t' '$2 == "premiers_silent" { print $3 }' | sort -nu)

# Medians of each command at each limit, for the value of an awk expression over the columns
# of raw.tsv ($4 wall, $5 user, $6 system, $7 peak KiB): "command limit median".
medians() {
    tail -n +2 "$raw" | awk -F'\t' -v OFS='\t' "{ print \$2, \$3, $1 }" | sort -t$'\t' -k1,1 -k2,2n -k3,3g |
        awk -F'\t' '
            function flush() {
                if (n > 0) print key, (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
            }
            $1 " " $2 != key { flush(); key = $1 " " $2; n = 0 }
            { v[++n] = $3 }
            END { flush() }'
}
# The fastest and the slowest run of each command at each limit: "command limit min max".
ranges() {
    tail -n +2 "$raw" | awk -F'\t' '
        { key = $2 " " $3; if (!(key in low) || $4 < low[key]) low[key] = $4; if ($4 > high[key]) high[key] = $4 }
        END { for (key in low) print key, low[key], high[key] }'
}
declare -A seconds cpu user peak_kib fastest slowest
while read -r name limit value; do seconds[$name,$limit]=$value; done < <(medians '$4')
while read -r name limit value; do cpu[$name,$limit]=$value; done < <(medians '$5 + $6')
while read -r name limit value; do user[$name,$limit]=$value; done < <(medians '$5')
while read -r name limit value; do peak_kib[$name,$limit]=$value; done < <(medians '$7')
while read -r name limit low high; do
    fastest[$name,$limit]=$low
    slowest[$name,$limit]=$high
done < <(ranges)

# calc FORMAT EXPRESSION: awk arithmetic on the numbers in the expression.
calc() {
    awk "BEGIN { printf \"$1\", $2 }"
}
# time_cell COMMAND LIMIT: the median time, or a dash when the command was not run there.
time_cell() {
    local value=${seconds[$1,$2]:-}
    [[ -n $value ]] && calc '%.3f' "$value" || printf -- '-'
}
# range_cell COMMAND LIMIT: the fastest and the slowest run.
range_cell() {
    local low=${fastest[$1,$2]:-} high=${slowest[$1,$2]:-}
    [[ -n $low ]] && calc '%.3f to %.3f' "$low, $high" || printf -- '-'
}
# ratio_cell COMMAND OTHER_COMMAND LIMIT: the ratio of their median times, or a dash.
ratio_cell() {
    local a=${seconds[$1,$3]:-} b=${seconds[$2,$3]:-}
    [[ -n $a && -n $b ]] && calc '%.2f' "$a / $b" || printf -- '-'
}
# at_most VALUE BOUND, at_least VALUE BOUND: "yes" or "NO", or nothing for a dash.
at_most() {
    [[ $1 == - ]] || calc '%s' "($1 <= $2) ? \"yes\" : \"NO\""
}
at_least() {
    [[ $1 == - ]] || calc '%s' "($1 >= $2) ? \"yes\" : \"NO\""
}
megabytes() {
    calc '%.1f' "$1 * 1024 / 1e6"
}

table=$results/table.md
{
    echo "# premiers against other prime tools"
    echo
    echo "Medians of $rounds run(s) of each command, the commands taking turns, on ${condition[date]} on" \
        "${condition[cores]} cores of ${condition[cpu]} (load average before: ${condition[load_before]}," \
        "after: ${condition[load_after]}). premiers at commit ${condition[commit]}; ${condition[primesieve]}." \
        "Page cache: ${condition[page_cache]}; dirty pages written out before each command. Times are" \
        "wall-clock seconds, including $(calc '%.1f' "${seconds[start_cost,0]} * 1000") ms for starting a" \
        "command (the median time of \`true\`); every output file was checked byte for byte against" \
        "primesieve's; every run is in raw.tsv. Targets: bench/targets.sh."
    echo
    echo "## Time"
    echo
    echo "| limit | primes | premiers silent (s) | fastest to slowest | primesieve -t1 (s) | fastest to slowest" \
        "| premiers / primesieve | target | BSD primes (s) | straightforward loop (s) | loop / premiers |"
    echo "|---:|---:|---:|---:|---:|---:|---:|:---:|---:|---:|---:|"
    for limit in "${limits[@]}"; do
        ratio=$(ratio_cell premiers_silent primesieve "$limit")
        verdict=-
        ((limit == 100000000)) && verdict="$(at_most "$ratio" "$max_ratio_at_1e8") (at most $max_ratio_at_1e8)"
        ((limit >= 1000000000)) && verdict="$(at_most "$ratio" "$max_ratio_from_1e9") (at most $max_ratio_from_1e9)"
        ((limit == 4294967295)) && verdict="$(at_most "$ratio" "$max_ratio_full") (at most $max_ratio_full)"
        echo "| $limit | ${condition[primes:$limit]} | $(time_cell premiers_silent "$limit")" \
            "| $(range_cell premiers_silent "$limit") | $(time_cell primesieve "$limit") | $(range_cell primesieve "$limit")" \
            "| $ratio | $verdict | $(time_cell bsd_primes "$limit") | $(time_cell straightforward_loop "$limit")" \
            "| $(ratio_cell straightforward_loop premiers_silent "$limit") |"
    done
    echo
    echo "## Processor time of the silent run"
    echo
    echo "User plus system seconds of both threads, against wall time."
    echo
    echo "| limit | processor (s) | wall (s) | wall / processor |"
    echo "|---:|---:|---:|---:|"
    for limit in "${limits[@]}"; do
        echo "| $limit | $(calc '%.2f' "${cpu[premiers_silent,$limit]}") | $(time_cell premiers_silent "$limit")" \
            "| $(calc '%.2f' "${seconds[premiers_silent,$limit]} / ${cpu[premiers_silent,$limit]}") |"
    done
    if [[ -n ${seconds[premiers_silent,4294967295]:-} ]]; then
        echo
        processor=${cpu[premiers_silent,4294967295]}
        share=$(calc '%.2f' "${seconds[premiers_silent,4294967295]} / $processor")
        user_time=${user[premiers_silent,4294967295]}
        wall_time=${seconds[premiers_silent,4294967295]}
        echo "To 4294967295: wall time $(calc '%.3f' "$wall_time") s, at most $max_wall_seconds_full s:" \
            "$(at_most "$wall_time" "$max_wall_seconds_full"); processor time $(calc '%.2f' "$processor") s, at most" \
            "$max_cpu_seconds_full s:" \
            "$(at_most "$processor" "$max_cpu_seconds_full"); user time $(calc '%.2f' "$user_time") s, at most" \
            "$max_user_seconds_full s: $(at_most "$user_time" "$max_user_seconds_full"); wall / processor at most" \
            "$max_wall_over_cpu_full: $(at_most "$share" "$max_wall_over_cpu_full")."
    fi
    if [[ -n ${seconds[premiers_progress,$progress_limit]:-} ]]; then
        echo
        echo "| progress run to | progress, console to a file (s) | silent (s) | progress / silent | at most $max_progress_over_silent |"
        echo "|---:|---:|---:|---:|:---:|"
        ratio=$(ratio_cell premiers_progress premiers_silent "$progress_limit")
        echo "| $progress_limit | $(time_cell premiers_progress "$progress_limit") | $(time_cell premiers_silent "$progress_limit")" \
            "| $ratio | $(at_most "$ratio" "$max_progress_over_silent") |"
    fi
    if [[ -n ${seconds[premiers_load,4294967295]:-} ]]; then
        echo
        echo "## Loading the save file of every 32-bit prime (resume)"
        echo
        echo "The file is read from a warm page cache, as right after the run that wrote it; the cache is" \
            "not emptied before this command."
        echo
        echo "| file (MB) | time (s) | GB/s | \`wc -l\` (s) | load / wc | at most $max_load_over_wc | peak (MB) | at most $max_peak_mb |"
        echo "|---:|---:|---:|---:|---:|:---:|---:|:---:|"
        bytes=${condition[file_bytes:4294967295]}
        speed=$(calc '%.2f' "$bytes / 1e9 / ${seconds[premiers_load,4294967295]}")
        over_wc=$(ratio_cell premiers_load wc_lines 4294967295)
        peak=$(megabytes "${peak_kib[premiers_load,4294967295]}")
        echo "| $(calc '%.0f' "$bytes / 1e6") | $(time_cell premiers_load 4294967295) | $speed" \
            "| $(time_cell wc_lines 4294967295) | $over_wc | $(at_most "$over_wc" "$max_load_over_wc")" \
            "| $peak | $(at_most "$peak" "$max_peak_mb") |"
    fi
    if [[ -n ${condition[address_space:unlimited_run]:-} ]]; then
        echo
        echo "Under \`prlimit --as=$address_space_limit_bytes\`: an unlimited run from a fresh start" \
            "${condition[address_space:unlimited_run]} the 32-bit end; the resume of its file" \
            "${condition[address_space:resume]/reached/loaded}."
    fi
    echo
    echo "## Peak memory of the silent run"
    echo
    echo "Resident memory at its peak, whatever the number of primes. MB here are 10^6 bytes."
    echo
    echo "| limit | premiers peak (MB) | at most $max_peak_mb | primesieve peak (MB) |"
    echo "|---:|---:|:---:|---:|"
    for limit in "${limits[@]}"; do
        peak=$(megabytes "${peak_kib[premiers_silent,$limit]}")
        echo "| $limit | $peak | $(at_most "$peak" "$max_peak_mb") | $(megabytes "${peak_kib[primesieve,$limit]}") |"
    done
} >"$table"

# --- Plot --------------------------------------------------------------------------------------

plotted=(premiers_silent premiers_progress primesieve bsd_primes straightforward_loop)
work=$(mktemp -d "${TMPDIR:-/tmp}/premiers-report.XXXXXX")
trap 'rm -rf "$work"' EXIT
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
gnuplot <<GNUPLOT
set terminal pngcairo size 900,600 enhanced font ',11'
set output '$results/time_vs_limit.png'
set title 'Writing every prime up to the limit to a file (median of $rounds run(s); page cache ${condition[page_cache]})' noenhanced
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
GNUPLOT

cat "$table"
echo
echo "Written: $table, $results/time_vs_limit.png"
