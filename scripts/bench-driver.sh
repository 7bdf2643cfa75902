#!/bin/bash
# The driver's start-up: `vexel -### -c x.c` against `clang -### -c x.c`
# (each prints the commands it would run and runs none), LOOPS times in a
# row as one measured run; prints the medians of ROUNDS such runs (default
# 7 of 50) and the ratio.  Not part of CI.  Needs the release tree (bash
# scripts/main-job.sh).
#   bash scripts/bench-driver.sh [ROUNDS] [LOOPS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vexel="$root/build/release/stage/usr/bin/vexel"
rounds="${1:-7}"
loops="${2:-50}"
[ -x "$vexel" ] || { echo "no $vexel: run scripts/main-job.sh first" >&2; exit 1; }
. "$root/scripts/bench-pair.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo 'int twice(int a) { return 2 * a; }' > x.c
echo "A: vexel -### -c x.c    B: clang -### -c x.c ($loops runs a measured run)"
bench_pair "$rounds" "for i in \$(seq $loops); do '$vexel' -### -c x.c 2>/dev/null || exit 1; done" \
  "for i in \$(seq $loops); do clang -### -c x.c 2>/dev/null || exit 1; done"
