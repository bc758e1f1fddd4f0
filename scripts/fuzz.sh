#!/usr/bin/env bash
# Runs every libFuzzer target of a build for the given number of seconds, each from the seed
# corpus it writes itself (a target run with -seed_corpus=DIR fills DIR and exits).
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
shopt -s nullglob
# The sanitizer keeps its own SIGSEGV handler (it runs on an alternate stack), so a native stack
# overflow is reported and its input saved instead of ending the run as a bare segmentation fault.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allow_user_segv_handler=0"
for target in "$build"/tests/fuzz_*; do
  name=$(basename "$target")
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s"
  FUZZ_WRITE_SEEDS="$corpus" "$target" -runs=0 "$corpus" > /dev/null 2>&1 || true
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
done
