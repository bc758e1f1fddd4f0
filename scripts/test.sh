#!/usr/bin/env bash
# Sets up the machine, builds everything twice (normal, and AddressSanitizer + UBSan with the
# fuzz targets) and runs every test in both builds, then each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --timeout 600) | tee "$dir.ctest.log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir.ctest.log")))
}

passed=0

mkdir -p build
echo "== normal build"
run_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build"
run_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORBLET_SANITIZE=ON -DQUORBLET_FUZZ=ON
echo "== fuzz targets"
scripts/fuzz.sh build/sanitize "${FUZZ_SECONDS:-60}"
echo "tests: $passed passed, 0 failed"
