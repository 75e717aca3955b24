# The targets the benchmarks are held to, in one place; bench/report.sh marks every figure of its
# table "yes" or "NO" against them. Sourced by bash.

# premiers silent run at most this share of `primesieve LIMIT -p -t1 > FILE`: at 10^8, at the
# limits from 10^9 below 4294967295, and at 4294967295.
max_ratio_at_1e8=0.15
max_ratio_from_1e9=0.065
max_ratio_full=0.085
# The silent run to 4294967295: wall time, processor time (user + system) and user time at most
# this many seconds, and wall time at most this share of the processor time (the threads busy
# together).
max_wall_seconds_full=0.45
max_cpu_seconds_full=0.9
max_user_seconds_full=1.2
max_wall_over_cpu_full=0.65
# Instructions, counted by callgrind (bench/instructions.sh): the silent run to 3x10^8 at most this
# many a prime, and the sieve of the run to 4294967295 at most this many times primesieve's count.
max_instructions_per_prime_3e8=42
max_sieve_over_primesieve_full=1.2
# The save file's decimal text of the run to 4294967295 (callgrind, bench/instructions.sh): at
# most this many instructions a prime.
max_text_instructions_per_prime=15
# The progress run, console sent to a file, at most this many times the silent run.
max_progress_over_silent=2
# Peak memory (resident) of any silent run and of the resume, however many primes: at most this
# many MB (10^6 bytes).
max_peak_mb=16
# Resuming the save file of every 32-bit prime, read from a warm page cache: at most this many
# times the wall time of `wc -l` on the same file.
max_load_over_wc=0.8
# Under this address-space limit (bytes), an unlimited run from a fresh start reaches the 32-bit
# end and the resume of its file loads.
address_space_limit_bytes=64000000
