#!/bin/bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test under them.  Any sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build/sanitize"
# Tests that drop privileges run the built programs as an unprivileged user,
# who must be able to reach the build tree: make sure every folder above it
# can be searched (read and write rights stay as they are).
if [ "$(id -u)" -eq 0 ]; then
  dir="$root"
  while [ "$dir" != "/" ]; do
    if [ "$(stat -c %A "$dir" | cut -c10)" != "x" ] && [ "$(stat -c %A "$dir" | cut -c10)" != "t" ]; then
      echo "run-tests: letting others search $dir"
      chmod o+x "$dir"
    fi
    dir="$(dirname "$dir")"
  done
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELMORA_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# The target's files, built with this build's vexel, for the tests that
# run them under qemu-arm (label "target").
bash "$root/scripts/build-target.sh" "$build"
# The ARM glibc programs that the `target` tests run under qemu-arm.
bash "$root/scripts/build-target-qt.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0}"
export LC_ALL=C
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
