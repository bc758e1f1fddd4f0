#!/usr/bin/env bash
# Runs every libFuzzer target of a build: a regression run over the target's corpus (the seeds
# the target writes itself with FUZZ_WRITE_SEEDS, and every input kept by earlier runs), then
# fresh mutation until the given number of seconds is up (none with 0). Targets run side by side,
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
# runs side by side do not interleave; an input that fails is saved next to the log. One process
# does both steps: the target writes its seeds as it starts, and libFuzzer runs every corpus input
# before it mutates any (a failure there is the corpus replay's).
fuzz_target() {
  local target=$1
  local name corpus log
  name=$(basename "$target")
  corpus="$build/fuzz-corpus/$name"
  log="$build/fuzz-logs/$name.log"
  local artifacts="-artifact_prefix=$build/fuzz-logs/$name-"
  mkdir -p "$corpus"
  local limit=(-runs=0)
  [ "$seconds" -gt 0 ] && limit=(-max_total_time="$seconds")
  if ! FUZZ_WRITE_SEEDS="$corpus" "$target" "$artifacts" "${limit[@]}" -print_final_stats=1 "$corpus" > "$log" 2>&1; then
    if grep -q "^#[0-9]*[[:space:]]*INITED" "$log"; then
      echo "$name: failed while fuzzing for ${seconds}s"
    else
      echo "$name: the corpus replay failed"
    fi
    tail -n 40 "$log"
    return 1
  fi
  local replayed runs
  replayed=$(find "$corpus" -type f | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$name: $replayed corpus inputs, ${runs:-0} runs in ${seconds}s"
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
