#!/bin/bash
# Benchmark of the symbol demangler (not part of CI): names per second over
# the "_Z" names that Debian's C++ standard library and Qt 5 libraries on this machine
# export, gathered with nm -D now and not kept.  Uses the test filter
# program of a plain optimised build of its own (build/bench: the main
# job's release tree is configured without the test programs).
#
# The names of LLVM 14 and libclang-cpp join them, LOOPS times over, and
# llvm-cxxfilt-14 gets the same input: the medians of ROUNDS runs of each
# and their ratio are printed.
#
#   bash scripts/bench-demangle.sh [ROUNDS] [LOOPS]   # default 5 runs, 5 loops
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
rounds="${1:-5}"
loops="${2:-5}"
export LC_ALL=C
. "$root/scripts/bench-pair.sh"

command -v llvm-cxxfilt-14 >/dev/null || { echo "bench-demangle: llvm-cxxfilt-14 missing (package llvm-14)" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=ON >/dev/null
cmake --build "$build" -j6 --target demangle_filter >/dev/null
filter="$build/tests/demangle/demangle_filter"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
libs=(/usr/lib/x86_64-linux-gnu/libstdc++.so.6 /usr/lib/x86_64-linux-gnu/libQt5*.so.5
      /usr/lib/x86_64-linux-gnu/libLLVM-14.so.1 /usr/lib/x86_64-linux-gnu/libclang-cpp.so.14)
for lib in "${libs[@]}"; do
  [ -e "$lib" ] && nm -D --defined-only "$lib" | awk '{print $NF}'
done | sed 's/@.*//' | grep '^_Z' | sort -u > "$work/names"
count=$(wc -l < "$work/names")
if [ "$count" -eq 0 ]; then
  echo "bench-demangle: no libraries with C++ names found" >&2
  exit 1
fi
for _ in $(seq "$loops"); do cat "$work/names"; done > "$work/input"
"$filter" < "$work/names" > "$work/ours"
echo "names: $count distinct, $loops loops, $((count * loops)) a run; $(grep -c '^!' "$work/ours" || true) not demangled by us"
echo "A: demangle_filter    B: llvm-cxxfilt-14"
bench_pair "$rounds" "exec '$filter' < '$work/input'" "exec llvm-cxxfilt-14 < '$work/input'"
