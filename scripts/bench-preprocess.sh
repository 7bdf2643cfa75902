#!/bin/bash
# Preprocessing a large real C file: `vexel -E` of SQLite's amalgamation
# (made from Debian's sqlite3 source package), wall time and peak memory
# from /usr/bin/time -v, best of ROUNDS runs (default 3).  clang -E on the
# same file with the same headers is shown as a time reference only; its
# output is not compared.  Needs a staged tree (bash scripts/main-job.sh, or
# name another build directory).
#   bash scripts/bench-preprocess.sh [ROUNDS] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-3}"
build="${2:-$root/build/release}"
stage="$(cd "$build" 2>/dev/null && pwd)/stage"
vexel="$stage/usr/bin/vexel"
if [ ! -x "$vexel" ]; then
  echo "no $vexel: run scripts/main-job.sh first" >&2
  exit 1
fi

# The sqlite3 sources, fetched and checked by the projects' set-up step.
PELMORA_PROJECT_SOURCES=sqlite3 bash "$root/scripts/setup.d/projects.sh"
src="$root/build/project-sources/sqlite3"
[ -e "$src.ready" ] || { echo "no sqlite3 sources in $src" >&2; exit 1; }

# The amalgamation is generated once, as SQLite's makefile does (its
# generators built with clang, run with tclsh), and kept next to the sources.
amalg="$root/build/project-sources/sqlite3-amalgamation"
if [ ! -s "$amalg/sqlite3.c" ]; then
  if ! command -v tclsh8.6 >/dev/null; then
    echo "tclsh8.6 missing: run scripts/setup.sh" >&2
    exit 1
  fi
  gen="$(mktemp -d)"
  cp -a "$src/." "$gen/"
  (cd "$gen" && CC=clang ./configure --disable-tcl >/dev/null &&
     make -j4 sqlite3.c >/dev/null)
  mkdir -p "$amalg"
  cp "$gen/sqlite3.c" "$gen/sqlite3.h" "$amalg/"
  rm -rf "$gen"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$amalg"
# seconds FILE: the wall time that /usr/bin/time -v wrote to FILE.
seconds() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0
    for (j = 1; j <= n; j++) s = s * 60 + p[j]
    print s }' "$1"
}
# measure NAME COMMAND...: the best wall time (s) and the smallest peak
# resident set (KiB) of ROUNDS runs of COMMAND.
measure() {
  local name="$1" best_wall="" best_rss="" i wall rss
  shift
  for ((i = 0; i < rounds; i++)); do
    if ! TMPDIR="$work" /usr/bin/time -v -o "$work/time.txt" "$@" \
         >/dev/null 2>"$work/err.txt"; then
      echo "$name failed:" >&2
      cat "$work/err.txt" >&2
      exit 1
    fi
    wall=$(seconds "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    if [ -z "$best_wall" ] || awk "BEGIN { exit !($wall < $best_wall) }"; then
      best_wall=$wall
    fi
    if [ -z "$best_rss" ] || [ "$rss" -lt "$best_rss" ]; then best_rss=$rss; fi
  done
  printf '%-10s %8.2f s  %8d KiB peak\n' "$name" "$best_wall" "$best_rss"
}
# size FILE: its lines and bytes.
size() { echo "$(wc -l < "$1") lines, $(wc -c < "$1") bytes"; }
echo "input: sqlite3.c, $(size sqlite3.c); best of $rounds"
measure "vexel -E" "$vexel" -E sqlite3.c -o "$work/vexel.i"
echo "           output: $(size "$work/vexel.i")"
measure "clang -E" clang --target=armv7a-linux-musleabihf -mfloat-abi=hard \
  -nostdinc -isystem "$stage/usr/include" -E sqlite3.c -o "$work/clang.i"
echo "           output: $(size "$work/clang.i")"
