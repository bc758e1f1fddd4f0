#!/usr/bin/env bash
# Compiles each installed header alone, as a game's first include, with strict warnings and
# both compilers: a header must build on its own and warn about nothing.
# Usage: tools/install_check/headers_alone.sh <include dir> [compiler ...]
set -euo pipefail
include_dir=$1
shift
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++ clang++)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -x c++)

check_one() {
  local compiler=$1 header=$2
  printf '#include "%s"\n' "$header" | "$compiler" "${flags[@]}" -I"$include_dir" - 2>&1 ||
    { echo "== $compiler: $header does not build alone"; return 1; }
}
export -f check_one
export include_dir
export flags_string="${flags[*]}"

status=0
for compiler in "${compilers[@]}"; do
  (cd "$include_dir" && find quorblet -name '*.h' | sort) |
    xargs -P 3 -I{} bash -c 'flags=($flags_string); check_one "$0" "$1"' "$compiler" {} || status=1
done
exit $status
