#!/bin/bash
# What the driver adds to one compile: `vexel -c` of a small file against
# the clang and assembler commands it runs underneath (clang given the
# source itself), each run LOOPS times in a row as one measured run; prints
# the medians of ROUNDS such runs (default 7 of 20 compiles) and the ratio.
# Not part of CI.  Needs the release tree (bash scripts/main-job.sh).
#   bash scripts/bench-compile.sh [ROUNDS] [LOOPS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stage="$root/build/release/stage"
vexel="$stage/usr/bin/vexel"
rounds="${1:-7}"
loops="${2:-20}"
[ -x "$vexel" ] || { echo "no $vexel: run scripts/main-job.sh first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/small.c" <<'SRC'
int twice(int a) { return 2 * a; }
SRC
cd "$work"
# The words vexcomp hands clang and the driver hands the assembler.
mapfile -t clang_words < <(VEXCOMP_TRACE=1 "$vexel" -c small.c 2>&1 >/dev/null |
  grep -m1 '^clang ' | tr ' ' '\n' | sed '/^$/d')
[ "${#clang_words[@]}" -gt 0 ] || { echo "could not see the clang command" >&2; exit 1; }
# clang alone preprocesses the file itself: vexcomp's preprocessed text
# ("-x cpp-output", read from a pipe ("-") under the main file's name, or
# a temporary .i) is replaced by the source, and the assembly (the
# driver's temporary, or "-" when vexcomp fills that file itself) goes to
# plain.s.
clang_cmd=()
skip=0
output=0
for w in "${clang_words[@]}"; do
  if [ "$skip" -gt 0 ]; then skip=$((skip - 1)); continue; fi
  if [ "$output" -eq 1 ]; then clang_cmd+=("plain.s"); output=0; continue; fi
  case "$w" in
    -x) skip=1 ;;
    -main-file-name) unset 'clang_cmd[-1]'; skip=2 ;;
    -o) clang_cmd+=("-o"); output=1 ;;
    -|*.i) clang_cmd+=("small.c") ;;
    *) clang_cmd+=("$w") ;;
  esac
done
. "$root/scripts/bench-pair.sh"
q() { printf "'%s' " "$@"; }
ours="$(q "$vexel") -c small.c -o v.o"
theirs="$(q "${clang_cmd[@]}") && arm-linux-gnueabihf-as -mfloat-abi=hard -march=armv7-a -o c.o plain.s"
echo "A: vexel -c small.c    B: clang -S small.c && as ($loops compiles a run)"
bench_pair "$rounds" "for i in \$(seq $loops); do $ours || exit 1; done" \
  "for i in \$(seq $loops); do $theirs || exit 1; done"
