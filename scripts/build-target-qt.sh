#!/bin/bash
# Cross-builds varnel-qt5, varnel-run-qt5 and vscript-fetch for ARMv7-A
# hard-float on glibc (cmake/toolchain-arm-linux-gnueabihf.cmake) in
# build/target-glibc and adds them to build/target/stage/usr/bin.  Needs the
# sysroot that scripts/setup.sh makes (build/armhf-glibc-sysroot).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/target-glibc"
stage="$root/build/target/stage/usr/bin"
jobs="${PELMORA_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-arm-linux-gnueabihf.cmake" \
  -DPELMORA_TESTS=OFF \
  "-DPELMORA_ONLY_DIRS=platform/libspindle;platform/libwpactrl;platform/libvarnelscript;ui/qt5;ui/runner;script-tools" \
  >/dev/null
cmake --build "$build" -j"$jobs" --target varnel-qt5 varnel-run-qt5 vscript-fetch
mkdir -p "$stage"
for p in ui/qt5/varnel-qt5 ui/runner/varnel-run-qt5 script-tools/vscript-fetch; do
  install -m 0755 "$build/$p" "$stage/"
done
