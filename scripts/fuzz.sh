#!/usr/bin/env bash
# Runs every libFuzzer target of a build: first a regression run over the target's corpus (the
# seeds the target writes itself with FUZZ_WRITE_SEEDS, and every input kept by earlier runs),
# then fresh mutation for the given number of seconds (none with 0). Targets run side by side,
# as many at a time as there are cores unless a number of jobs is given.
#   scripts/fuzz.sh BUILD [SECONDS, default 60] [JOBS, default nproc]
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
jobs=${3:-$(nproc)}
shopt -s nullglob
# The sanitizer keeps its own SIGSEGV handler (it runs on an alternate stack), so a native stack
# overflow is reported and its input saved instead of ending the run as a bare segmentation fault.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allow_user_segv_handler=0"

# Each target writes its whole output to its own log, shown only when the target fails, so the
# runs side by side do not interleave; an input that fails is saved next to the log.
fuzz_target() {
  local target=$1
  local name corpus log
  name=$(basename "$target")
  corpus="$build/fuzz-corpus/$name"
  log="$build/fuzz-logs/$name.log"
  local artifacts="-artifact_prefix=$build/fuzz-logs/$name-"
  mkdir -p "$corpus"
  if ! FUZZ_WRITE_SEEDS="$corpus" "$target" "$artifacts" -runs=0 "$corpus" > "$log" 2>&1; then
    echo "$name: the corpus replay failed"
    tail -n 40 "$log"
    return 1
  fi
  local replayed
  replayed=$(find "$corpus" -type f | wc -l)
  if [ "$seconds" -gt 0 ] &&
    ! "$target" "$artifacts" -max_total_time="$seconds" -print_final_stats=1 "$corpus" >> "$log" 2>&1; then
    echo "$name: failed while fuzzing for ${seconds}s"
    tail -n 40 "$log"
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$name: $replayed corpus inputs replayed, ${runs:-0} runs in ${seconds}s of fuzzing"
}

mkdir -p "$build/fuzz-logs"
failed=0
running=0
for target in "$build"/tests/fuzz_*; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
