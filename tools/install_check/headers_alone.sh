#!/usr/bin/env bash
# Compiles each installed header alone, as a game's first include, with strict warnings and
# both compilers: a header must build on its own and warn about nothing.
# Every compiler and header pair runs side by side (as many as there are cores); the reports of
# the failures are printed at the end in the order of a run one after the other.
# Usage: tools/install_check/headers_alone.sh <include dir> [compiler ...]
set -euo pipefail
include_dir=$1
shift
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++ clang++)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -x c++)

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# Writes the compiler's output and a summary line to the report of this pair, only on failure.
check_one() {
  local number=$1 compiler=$2 header=$3
  local output
  output=$(printf '#include "%s"\n' "$header" | "$compiler" "${flags[@]}" -I"$include_dir" - 2>&1) ||
    { printf '%s%s== %s: %s does not build alone\n' "$output" "${output:+$'\n'}" "$compiler" "$header" \
        > "$reports/$number.log"; return 1; }
}
export -f check_one
export include_dir reports
export flags_string="${flags[*]}"

mapfile -t headers < <(cd "$include_dir" && find quorblet -name '*.h' | sort)
number=0
for compiler in "${compilers[@]}"; do
  for header in "${headers[@]}"; do
    number=$((number + 1))
    printf '%08d\n%s\n%s\n' "$number" "$compiler" "$header"
  done
done | xargs -d '\n' -n 3 -P "$(nproc)" bash -c 'flags=($flags_string); check_one "$0" "$1" "$2"' || true

shopt -s nullglob
failures=("$reports"/*.log)
[ ${#failures[@]} -eq 0 ] && exit 0
cat "${failures[@]}"
exit 1
