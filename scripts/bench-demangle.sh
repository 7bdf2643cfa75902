#!/bin/bash
# Benchmark of the symbol demangler (not part of CI): names per second over
# the "_Z" names that Debian's C++ standard library and Qt 5 libraries on this machine
# export, gathered with nm -D now and not kept.  Uses the plain optimised
# build of the test filter program.
#
#   bash scripts/bench-demangle.sh [ROUNDS]    # default 20 rounds
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
rounds="${1:-20}"
export LC_ALL=C

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 --target demangle_filter >/dev/null
filter="$build/tests/demangle/demangle_filter"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for lib in /usr/lib/x86_64-linux-gnu/libstdc++.so.6 /usr/lib/x86_64-linux-gnu/libQt5*.so.5; do
  [ -e "$lib" ] && nm -D --defined-only "$lib" | awk '{print $NF}'
done | sed 's/@.*//' | grep '^_Z' | sort -u > "$work/names"
count=$(wc -l < "$work/names")
if [ "$count" -eq 0 ]; then
  echo "bench-demangle: no libraries with C++ names found" >&2
  exit 1
fi
for _ in $(seq "$rounds"); do cat "$work/names"; done > "$work/input"
total=$((count * rounds))

# Start-up and reading alone, measured on an empty input, are subtracted.
t0=$(date +%s.%N)
"$filter" 0x1 < /dev/null > /dev/null
t1=$(date +%s.%N)
"$filter" 0x1 < "$work/input" > "$work/out"
t2=$(date +%s.%N)
failed=$(grep -c '^!' "$work/out" || true)
awk -v n="$total" -v names="$count" -v r="$rounds" -v a="$t0" -v b="$t1" -v c="$t2" -v f="$failed" 'BEGIN {
  run = (c - b) - (b - a);
  printf "names: %d distinct, %d rounds, %d demangled (%d failed)\n", names, r, n, f;
  printf "time: %.3f s, %.0f names per second, %.2f us per name\n", run, n / run, run * 1e6 / n;
}'
