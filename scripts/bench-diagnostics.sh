#!/bin/bash
# Source quoting under many diagnostics: `vexel -c` of generated files with
# 20 000 "#warning" lines, one early warning and 1 000 warnings 100 000
# lines later, and 20 000 macro redefinitions, each with the quoted source
# and without (-fno-diagnostics-show-caret), best of ROUNDS runs (default
# 3).  Quoting a line should cost about the same wherever the line lies, so
# the two columns stay close.  Needs a staged tree (bash scripts/main-job.sh,
# or name another build directory).
#   bash scripts/bench-diagnostics.sh [ROUNDS] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-3}"
build="${2:-$root/build/release}"
. "$root/scripts/bench-pair.sh"
bench_stage "$build"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN { for (i = 0; i < 20000; i++) print "#warning w" i }' > manyw.c
awk 'BEGIN { print "#warning early"
             for (i = 0; i < 100000; i++) print "int a" i ";"
             for (i = 0; i < 1000; i++) print "#warning w" i }' > far.c
awk 'BEGIN { for (i = 0; i < 20000; i++) {
               print "#define M" i " 1"; print "#define M" i " 2" } }' > redef.c

# best SECONDS of ROUNDS runs of the command.
best() {
  local b=-1 t start
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t=$((($(date +%s%N) - start) / 1000000))
    if [ "$b" -lt 0 ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  printf '%d.%03d' $((b / 1000)) $((b % 1000))
}

export LC_ALL=C
printf '%-10s %12s %12s\n' file quoted unquoted
for f in manyw far redef; do
  q=$(best "$vexel" -c "$f.c" -o /dev/null)
  u=$(best "$vexel" -fno-diagnostics-show-caret -c "$f.c" -o /dev/null)
  printf '%-10s %11ss %11ss\n' "$f.c" "$q" "$u"
done
