#!/usr/bin/env bash
# Runs each libFuzzer target of a build of the fuzz preset for a bounded time on a copy of its seed
# corpus (the corpus in the repository is never written to), the targets named or else all four,
# one after another. Exits non-zero on any crash, leak, timeout or disagreement with a reference
# reading; the inputs that showed it are kept in <targets' folder>/artifacts. cmake --workflow
# --preset fuzz builds the targets and runs this for each, side by side.
#
# Usage: fuzz/run.sh SECONDS_PER_TARGET TARGETS_FOLDER [TARGET...]
set -euo pipefail

fuzz_dir=$(cd "$(dirname "$0")" && pwd)
if (($# < 2)); then
  echo "Usage: $0 SECONDS_PER_TARGET TARGETS_FOLDER [TARGET...] (cmake --workflow --preset fuzz builds them and runs this)" >&2
  exit 2
fi
seconds=$1
build_dir=$2
shift 2
targets=("$@")
((${#targets[@]} > 0)) || targets=(save_file answers dialogue finder)

# A memory filesystem when there is one: the dialogue target rewrites its save files for every input.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build_dir/artifacts
mkdir -p "$artifacts"
# The dialogue target makes its folder of save files under TMPDIR.
export TMPDIR=$work
export UBSAN_OPTIONS=print_stacktrace=1

failed=0
for target in "${targets[@]}"; do
  # A run's inputs replace those of the target's last run (other targets may be running beside).
  rm -f "$artifacts/$target-"*
  corpus=$work/corpus-$target
  cp -R "$fuzz_dir/corpus/$target" "$corpus"
  log=$work/$target.log
  status=0
  "$build_dir/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [[ $status -eq 0 ]]; then
    echo "$target: ${runs:-?} executions in $seconds s, no failure"
  else
    echo "$target: FAILED (status $status) after ${runs:-?} executions; inputs kept in $artifacts"
    # The report starts at the first error; the lines before it are the fuzzer's progress.
    sed -n '/Mismatch with the reference\|ERROR\|runtime error\|==[0-9]*==/,$p' "$log" | head -n 80 || true
    failed=1
  fi
done
exit "$failed"
