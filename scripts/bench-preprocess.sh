#!/bin/bash
# Preprocessing against clang -E with the same headers: `vexel -E` of
# SQLite's amalgamation (made from Debian's sqlite3 source package; LOOPS
# runs in a row, default 5) and of a small file that includes many of the
# target's headers (20 runs in a row), each against `clang
# --target=armv7a-linux-musleabihf -nostdinc -isystem <stage>/usr/include -E`
# of the same file.  Each measured run is such a row, so that /usr/bin/time's
# 10 ms steps are small against it (one -E of sqlite3.c takes about 0.15 s).
# Prints the medians of ROUNDS measured runs of each (default 5) and the
# ratios (time and peak memory); the outputs are not compared.  Not part of
# CI.  Needs a staged tree (bash scripts/main-job.sh, or name another build
# directory).
#   bash scripts/bench-preprocess.sh [ROUNDS] [BUILD_DIR] [LOOPS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="${2:-$root/build/release}"
loops="${3:-5}"
. "$root/scripts/bench-pair.sh"
bench_stage "$build"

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
clang_e="clang --target=armv7a-linux-musleabihf -mfloat-abi=hard -nostdinc -isystem '$stage/usr/include' -E"
# loop N COMMAND: COMMAND N times in a row, stopping at the first failure.
loop() { echo "for i in \$(seq $1); do $2 || exit 1; done"; }

cd "$amalg"
echo "sqlite3.c: $(wc -l < sqlite3.c) lines, $(wc -c < sqlite3.c) bytes, $loops runs in a row"
echo "A: vexel -E    B: clang -E"
bench_pair "$rounds" "$(loop "$loops" "'$vexel' -E sqlite3.c -o '$work/a.i'")" \
  "$(loop "$loops" "$clang_e sqlite3.c -o '$work/b.i'")"

# Many headers, little code: start-up, include search and macro tables.
cd "$work"
headers=(assert ctype errno fcntl float inttypes limits locale math pthread
         setjmp signal stdarg stdbool stddef stdint stdio stdlib string time
         unistd wchar wctype dirent dlfcn poll sched semaphore spawn
         sys/stat sys/types sys/socket sys/wait sys/mman sys/time
         netinet/in arpa/inet netdb termios)
for h in "${headers[@]}"; do echo "#include <$h.h>"; done > headers.c
echo 'int main(void) { return 0; }' >> headers.c
echo "headers.c: ${#headers[@]} headers, 20 runs in a row"
echo "A: vexel -E    B: clang -E"
bench_pair "$rounds" "$(loop 20 "'$vexel' -E headers.c -o a.i")" \
  "$(loop 20 "$clang_e headers.c -o b.i")"
