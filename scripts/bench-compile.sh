#!/bin/bash
# What the driver adds to one compile: `vexel -c` of a small file against
# the clang and assembler commands it runs underneath, each timed as whole
# processes over ROUNDS runs (default 50); prints the mean per compile.
# Needs the release tree (bash scripts/main-job.sh).
#   bash scripts/bench-compile.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stage="$root/build/release/stage"
vexel="$stage/usr/bin/vexel"
rounds="${1:-50}"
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
# ("-x cpp-output" and a temporary .i) is replaced by the source.
clang_cmd=()
skip=0
for w in "${clang_words[@]}"; do
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case "$w" in
    -x) skip=1 ;;
    *.s) clang_cmd+=("plain.s") ;;
    *.i) clang_cmd+=("small.c") ;;
    *) clang_cmd+=("$w") ;;
  esac
done
time_it() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < rounds; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / rounds / 1000 ))
}
v=$(time_it "$vexel" -c small.c -o v.o)
c=$(time_it sh -c '"$@" && arm-linux-gnueabihf-as -mfloat-abi=hard -march=armv7-a -o c.o plain.s' sh "${clang_cmd[@]}")
echo "vexel -c:            ${v} us per compile"
echo "clang -S + as alone: ${c} us per compile"
echo "driver's own cost:   $((v - c)) us per compile"
