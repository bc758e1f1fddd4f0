#!/usr/bin/env bash
# Compiles each installed header alone, as a game's first include, with strict warnings: a header
# must build on its own and warn about nothing. The first compiler takes every header alone; each
# further compiler takes all headers in one translation unit, which finds its own warnings at a
# fraction of the cost (both compilers use the same standard library, so a missing include shows
# with the first). The headers run side by side (as many as there are cores); the reports of the
# failures are printed at the end in the order of a run one after the other.
# Usage: tools/install_check/headers_alone.sh <include dir> [alone compiler [together compiler ...]]
set -euo pipefail
include_dir=$1
shift
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(clang++ g++)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -x c++)

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# Compiles the include lines given as arguments; on failure writes the compiler's output and a
# summary line to the report of this run.
check_includes() {
  local number=$1 compiler=$2 what=$3
  shift 3
  local output
  output=$(printf '#include "%s"\n' "$@" | "$compiler" "${flags[@]}" -I"$include_dir" - 2>&1) ||
    { printf '%s%s== %s: %s\n' "$output" "${output:+$'\n'}" "$compiler" "$what" > "$reports/$number.log"; return 1; }
}
export -f check_includes
export include_dir reports
export flags_string="${flags[*]}"

mapfile -t headers < <(cd "$include_dir" && find quorblet -name '*.h' | sort)
number=0
for header in "${headers[@]}"; do
  number=$((number + 1))
  printf '%08d\n%s\n%s\n' "$number" "${compilers[0]}" "$header"
done | xargs -d '\n' -n 3 -P "$(nproc)" \
  bash -c 'flags=($flags_string); check_includes "$0" "$1" "$2 does not build alone" "$2"' || true
for compiler in "${compilers[@]:1}"; do
  number=$((number + 1))
  check_includes "$number" "$compiler" "the headers do not build together" "${headers[@]}" || true
done

shopt -s nullglob
failures=("$reports"/*.log)
[ ${#failures[@]} -eq 0 ] && exit 0
cat "${failures[@]}"
exit 1
