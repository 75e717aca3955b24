# The targets the benchmarks are held to, in one place; bench/report.sh marks every figure of its
# table "yes" or "NO" against them. Sourced by bash.

# premiers silent run at most this share of `primesieve LIMIT -p -t1 > FILE`, at every limit from
# ratio_from_limit up.
max_ratio_to_primesieve=0.25
ratio_from_limit=100000000
# The silent run to 4294967295: processor time (user + system) at most this many seconds, and wall
# time at most this share of that processor time (both cores busy together).
max_cpu_seconds_full=2.4
max_wall_over_cpu_full=0.65
# The progress run, console sent to a file, at most this many times the silent run.
max_progress_over_silent=3
# Peak memory (resident) of any silent run and of the resume, however many primes: at most this
# many MB (10^6 bytes).
max_peak_mb=16
# Resuming the save file of every 32-bit prime, read from a warm page cache: at most this many
# times the wall time of `wc -l` on the same file.
max_load_over_wc=1.25
# Under this address-space limit (bytes), an unlimited run from a fresh start reaches the 32-bit
# end and the resume of its file loads.
address_space_limit_bytes=64000000
