#!/bin/bash
# A real fuzzing run: builds every fuzz target with clang's libFuzzer (ASan
# and UBSan on) in build/fuzz and runs each for SECONDS (default 60) on a
# working copy of its seed corpus (every file of its seed directories).
# Findings are left in build/fuzz/findings/.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
bash "$root/scripts/setup.sh"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELMORA_FUZZ=ON >/dev/null
declare -A corpus
while read -r name dir; do
  [ -n "$name" ] && corpus[$name]="$dir"
done < "$build/fuzz-targets.txt"
if [ $# -eq 0 ]; then
  mapfile -t targets < <(printf '%s\n' "${!corpus[@]}" | sort)
else
  targets=("$@")
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
export LC_ALL=C
mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
  exe="$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)"
  work="$build/corpus/$t"
  mkdir -p "$work"
  IFS=';' read -r -a seeds <<< "${corpus[$t]}"
  for seed in "${seeds[@]}"; do
    # Seed directories may share file names.
    find "$seed" -type f | while read -r f; do
      cp "$f" "$work/$(basename "$seed")-$(basename "$f")"
    done
  done
  echo "== $t for ${seconds}s"
  (cd "$build/findings" && "$exe" -max_total_time="$seconds" \
    -close_fd_mask=3 -print_final_stats=1 "$work") || status=1
done
exit $status
