#!/usr/bin/env bash
# Sets up the machine, builds everything twice (normal, and AddressSanitizer + UBSan with the
# fuzz targets) and runs every test in both builds, checks that a game builds and runs against
# the installed normal build, then replays each fuzz target's corpus and fuzzes it for a short
# while (FUZZ_SECONDS, 10 by default, 5 on fewer than 4 cores), as many targets side by side as
# there are cores.
# Each phase prints its wall time and the processor time it used.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
passed=0

# Runs a command as one named phase and reports its times.
phase() {
  local name=$1; shift
  echo "== $name"
  TIMEFORMAT="== $name: %0R s wall, %0U s user + %0S s sys"
  time "$@"
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

# Test programs run in shards; the count of passed cases comes from their GoogleTest reports,
# plus the runs of other programs (the sample game).
run_tests() {
  local dir=$1
  rm -rf "$dir/tests/results"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --timeout 600) | tee "$dir.ctest.log"
  local cases others
  cases=$(cat "$dir"/tests/results/*.xml | grep -c '<testcase .*result="completed"')
  others=$(cd "$dir" && ctest -N -LE gtest | sed -n 's/^Total Tests: //p')
  passed=$((passed + cases + others))
}

# Installs the normal build under a prefix of its own and builds the tiny game of
# tools/install_check against that tree alone, once through find_package(Quorblet) and once
# through pkg-config (quorblet7.pc, with strict warnings), then runs both headless; checks the
# library's versioned SONAME and compiles each installed header alone (clang) and all together (gcc).
install_check() {
  local work=build/install-check
  rm -rf "$work"
  cmake --install build/release --prefix "$work/prefix" > "$work.log" 2>&1 || { cat "$work.log"; return 1; }
  local prefix
  prefix=$(cd "$work/prefix" && pwd)
  local pcdir
  pcdir=$(dirname "$(find "$prefix" -name quorblet7.pc)")
  cmake -S tools/install_check -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >> "$work.log" 2>&1 &&
    cmake --build "$work/cmake" >> "$work.log" 2>&1 || { cat "$work.log"; return 1; }
  # The game takes its language level from quorblet7.pc alone, and builds with strict warnings.
  # shellcheck disable=SC2046 # pkg-config's flags are separate words
  c++ -Wall -Wextra -Wpedantic -Werror tools/install_check/tiny_game.cpp -o "$work/tiny_game_pkgconfig" \
    $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs quorblet7) \
    -Wl,-rpath,"$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir quorblet7)"
  readelf -d "$(find "$prefix" -name libquorblet7.so | head -1)" | grep -q 'SONAME.*libquorblet7\.so\.7\]' ||
    { echo "libquorblet7.so has no versioned SONAME"; return 1; }
  tools/install_check/headers_alone.sh "$prefix/include" clang++ g++ || return 1
  mkdir -p "$work/run/data"
  printf hello > "$work/run/data/greeting.txt"
  for game in "$work/cmake/tiny_game" "$work/tiny_game_pkgconfig"; do
    local binary
    binary=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
    (cd "$work/run" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null "$binary" data)
  done
}

mkdir -p build
phase "set-up" scripts/setup.sh
# Both builds start from scratch: sources compile in batches, each parsing the shared headers once.
# Line tables are all a failing test's report needs; full debug information cost a tenth of the build.
release_flags="-O2 -gline-tables-only -DNDEBUG"
phase "normal build" build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORBLET_UNITY_BUILD=ON -DCMAKE_C_FLAGS_RELWITHDEBINFO="$release_flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$release_flags"
phase "normal tests" run_tests build/release
phase "install check" install_check
# Benchmarks run only from the normal build.
# The test code is the same uninstrumented code in both builds: the sanitizer build links the
# normal build's test objects against its own engine rather than compiling them again.
phase "sanitizer build" build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORBLET_SANITIZE=ON -DQUORBLET_FUZZ=ON -DQUORBLET_BENCHMARKS=OFF \
  -DQUORBLET_UNITY_BUILD=ON -DQUORBLET_TEST_OBJECTS_FROM="$PWD/build/release"
phase "sanitizer tests" run_tests build/sanitize
# Fuzzing for 10 s a target; on fewer than 4 cores, where the targets take turns, 5 s.
fuzz_seconds=${FUZZ_SECONDS:-$((jobs >= 4 ? 10 : 5))}
phase "fuzz targets" scripts/fuzz.sh build/sanitize "$fuzz_seconds"
echo "tests: $passed passed, 0 failed"
