# The targets the benchmarks are held to, in one place; bench/report.sh marks every figure of its
# table "yes" or "NO" against them. Sourced by bash.

# premiers silent run at most this share of `primesieve LIMIT -p -t1 > FILE`, at every limit from
# ratio_from_limit up.
max_ratio_to_primesieve=0.25
ratio_from_limit=100000000
# The silent run to 4294967295: processor time (user + system) at most this many seconds, and wall
# time at most this share of that processor time (both cores busy together).
max_cpu_seconds_full=2.2
max_wall_over_cpu_full=0.65
# The progress run, console sent to a file, at most this many times the silent run.
max_progress_over_silent=3
# Peak memory of any run at most this many bytes per prime found or loaded, plus this many MiB.
memory_bytes_per_prime=4.5
memory_extra_mib=64
# Resuming the save file of every 32-bit prime, read from a warm page cache: at least this many GB/s.
min_load_gb_per_second=1.8
