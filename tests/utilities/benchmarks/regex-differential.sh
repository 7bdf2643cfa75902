#!/bin/bash
# Differential fuzzing (not run by CTest): libFuzzer feeds the same
# patterns and subjects to this tree's regular-expression engine and to
# the one of an earlier revision (its namespace renamed), and stops when
# the overall matches differ.  Input format as in
# tests/fuzz/utilities_regex_fuzz.cc.
#
#   bash tests/utilities/benchmarks/regex-differential.sh [SECONDS] [OLD_REVISION]
#
# Needs clang 14.  Findings are left in the current directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-60}
first_new=$(git -C "$root" rev-list --reverse HEAD -- utilities/lib/regex-search.cc | head -n 1)
old=${2:-${first_new}^}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lib=$root/utilities/lib
flags="-g -O1 -std=c++17 -fsanitize=fuzzer,address,undefined -I$lib -I$root"
mkdir -p "$work/old" "$work/corpus"
for f in $(git -C "$root" ls-tree --name-only "$old" utilities/lib/ | grep '/regex-'); do
  git -C "$root" show "$old:$f" > "$work/old/$(basename "$f")"
done
for f in "$work"/old/regex-*.cc; do
  clang++-14 $flags -Dtamsel=tamsel_old -I"$work/old" -c "$f" \
    -o "$work/old/$(basename "$f" .cc).o"
done
clang++-14 $flags "$root/tests/utilities/benchmarks/regex_differential_fuzz.cc" \
  "$work"/old/*.o "$lib"/regex-*.cc "$lib/platform.cc" "$lib/alloc.cc" \
  "$lib/diagnostics.cc" "$lib/format.cc" "$lib/quote.cc" -o "$work/differential"
cp "$root"/tests/fuzz/corpus/utilities-regex/* "$work/corpus/"
LC_ALL=C "$work/differential" -max_total_time="$seconds" -timeout=20 \
  -close_fd_mask=1 "$work/corpus"
