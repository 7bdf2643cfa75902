#!/bin/bash
# Shared by the benchmarks (sourced, not run): times two commands in turn,
# A B A B ..., as whole processes with /usr/bin/time, and prints the median
# of each figure and the median of the ratios A/B taken pair by pair, so a
# comparison holds when the machine's speed drifts.  Benchmarks are not
# tests: CI never runs them.
#
#   bench_pair ROUNDS 'A words' 'B words'
#   bench_stage BUILD_DIR   (sets stage and vexel, below)
#
# Each command is one string run by sh -c with its standard output thrown
# away; a failing run stops the benchmark.  One warm-up run of each comes
# first and is not counted.

bench_pair() {
  local rounds="$1" cmd_a="$2" cmd_b="$3"
  local dir i side cmd
  dir="$(mktemp -d)"
  for ((i = 0; i <= rounds; i++)); do
    for side in a b; do
      if [ "$side" = a ]; then cmd="$cmd_a"; else cmd="$cmd_b"; fi
      if ! /usr/bin/time -f '%e %U %S %M' -o "$dir/t" sh -c "$cmd" >/dev/null 2>"$dir/err"; then
        echo "bench: failed: $cmd" >&2
        cat "$dir/err" >&2
        rm -rf "$dir"
        return 1
      fi
      # The warm-up run (i = 0) is not counted.
      [ "$i" -gt 0 ] && cat "$dir/t" >> "$dir/$side"
    done
  done
  paste -d' ' "$dir/a" "$dir/b" | awk -v n="$rounds" '
    function median(v, k,   j, m, t) {
      for (j = 1; j <= k; j++) for (m = j + 1; m <= k; m++)
        if (v[m] < v[j]) { t = v[j]; v[j] = v[m]; v[m] = t }
      return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    {
      aw[NR] = $1; ac[NR] = $2 + $3; am[NR] = $4
      bw[NR] = $5; bc[NR] = $6 + $7; bm[NR] = $8
      rw[NR] = $5 > 0 ? $1 / $5 : 0
      rc[NR] = ($6 + $7) > 0 ? ($2 + $3) / ($6 + $7) : 0
      rm[NR] = $8 > 0 ? $4 / $8 : 0
    }
    END {
      printf "  %d runs each, medians:  wall s   cpu s   peak MiB\n", n
      printf "  A                   %8.3f %7.3f %10.1f\n", median(aw, NR), median(ac, NR), median(am, NR) / 1024
      printf "  B                   %8.3f %7.3f %10.1f\n", median(bw, NR), median(bc, NR), median(bm, NR) / 1024
      printf "  ratio A/B           %8.3f %7.3f %10.3f\n", median(rw, NR), median(rc, NR), median(rm, NR)
    }'
  rm -rf "$dir"
}

# bench_stage BUILD_DIR: sets stage and vexel to BUILD_DIR's staged tree,
# and stops the benchmark when it has no vexel.
bench_stage() {
  stage="$(cd "$1" 2>/dev/null && pwd)/stage"
  vexel="$stage/usr/bin/vexel"
  if [ ! -x "$vexel" ]; then
    echo "no $vexel: run scripts/main-job.sh first" >&2
    exit 1
  fi
}
