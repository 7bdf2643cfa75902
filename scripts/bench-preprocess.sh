#!/bin/bash
# Preprocessing a large C file with `vexel -E` (our preprocessor inside
# vexcomp): wall time and peak memory (/usr/bin/time -v) over ROUNDS runs,
# next to clang's own -E of the same file for scale.  Not part of CI.
#   bash scripts/bench-preprocess.sh [FILE [ROUNDS]]
# FILE defaults to SQLite's amalgamation when the projects tests left it in
# build/project-sources (of this tree or a sibling worktree); otherwise a
# generated file of macro-heavy code is used.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stage="$root/build/release/stage"
[ -x "$stage/usr/bin/vexel" ] || stage="$root/build/sanitize/stage"
vexel="$stage/usr/bin/vexel"
[ -x "$vexel" ] || { echo "no vexel: run scripts/main-job.sh first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian's time)" >&2; exit 1; }
file="${1:-}"
rounds="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "$file" ]; then
  for f in "$root"/build/project-sources/sqlite3-amalgamation/sqlite3.c \
           "$root"/../*/build/project-sources/sqlite3-amalgamation/sqlite3.c; do
    [ -f "$f" ] && { file="$f"; break; }
  done
fi
if [ -z "$file" ]; then
  file="$work/generated.c"
  {
    echo '#include <stdio.h>'
    echo '#include <string.h>'
    echo '#define ADD(a, b) ((a) + (b))'
    echo '#define CAT(a, b) a##b'
    echo '#define FN(n) static int CAT(f, n)(int x) { return ADD(x, n) * ADD(n, x); }'
    for i in $(seq 1 60000); do echo "FN($i)"; done
  } > "$file"
fi
echo "file: $file ($(wc -c < "$file") bytes, $(wc -l < "$file") lines)"
measure() {
  local label="$1"
  shift
  local best=""
  for ((i = 0; i < rounds; i++)); do
    /usr/bin/time -v -o "$work/time" "$@" > "$work/out" 2>/dev/null
    local wall rss
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    echo "$label: ${wall} wall, ${rss} KB peak, $(wc -l < "$work/out") lines out"
  done
}
measure "vexel -E" "$vexel" -E "$file"
measure "clang -E" clang --target=armv7a-linux-musleabihf -nostdinc \
  -isystem "$stage/usr/include" -E "$file"
