#!/bin/bash
# Benchmark (not run by CTest): the utilities' regular-expression search
# of this tree against the one of an earlier revision (by default the last
# one before the search was rebuilt on the deterministic automaton), on
# the patterns of regex_bench.cc.
#
#   bash tests/utilities/benchmarks/regex-search.sh [OLD_REVISION]
#
# Needs Debian's libbenchmark-dev.  Builds with clang++ -O2 in a temporary
# directory and prints both runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
first_new=$(git rev-list --reverse HEAD -- utilities/lib/regex-search.cc | head -n 1)
old=${1:-${first_new}^}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

lib=utilities/lib
support="$lib/platform.cc $lib/alloc.cc $lib/diagnostics.cc $lib/format.cc $lib/quote.cc"
flags="-O2 -std=c++17 -DNDEBUG -I$root"

mkdir -p "$work/old"
for f in $(git ls-tree --name-only "$old" $lib/ | grep '/regex-'); do
  git show "$old:$f" > "$work/old/$(basename "$f")"
done
clang++-14 $flags -I"$work/old" -I$lib tests/utilities/benchmarks/regex_bench.cc \
  "$work"/old/regex-*.cc $support -lbenchmark -lpthread -o "$work/bench-old"
clang++-14 $flags -I$lib tests/utilities/benchmarks/regex_bench.cc \
  $lib/regex-*.cc $support -lbenchmark -lpthread -o "$work/bench-new"

echo "== old search ($(git rev-parse --short "$old"))"
"$work/bench-old" --benchmark_min_time=0.2
echo "== new search (working tree)"
"$work/bench-new" --benchmark_min_time=0.2
