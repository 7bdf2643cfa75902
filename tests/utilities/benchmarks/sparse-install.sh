#!/bin/bash
# Benchmark (not run by CTest): install a 1 GiB sparse file holding 1 MiB
# of data, on tmpfs and on an ext4 image in a loop device, and report the
# time taken and whether the holes were kept.
#
#   bash tests/utilities/benchmarks/sparse-install.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release.  Needs root (mounts in a private
# mount namespace that ends with the script).
set -euo pipefail
build=${1:-build/release}
install_program=$(realpath "$build/utilities/install")
export LC_ALL=C

if [ -z "${SPARSE_BENCH_INSIDE:-}" ]; then
  exec env SPARSE_BENCH_INSIDE=1 unshare --mount --propagation private \
    bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'umount "$work/tmpfs" "$work/ext4" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/tmpfs" "$work/ext4"
mount -t tmpfs -o size=1200m tmpfs "$work/tmpfs"
truncate -s 1200M "$work/ext4.img"
mkfs.ext4 -q -F "$work/ext4.img"
mount -o loop "$work/ext4.img" "$work/ext4"

for fs in tmpfs ext4; do
  dir=$work/$fs
  # 1 MiB of data in 16 pieces of 64 KiB spread over 1 GiB.
  truncate -s 1G "$dir/src"
  for i in $(seq 0 15); do
    head -c 65536 /dev/urandom |
      dd of="$dir/src" bs=65536 seek=$((i * 1024)) conv=notrunc status=none
  done
  sync
  for run in 1 2 3; do
    rm -f "$dir/dst"
    start=$(date +%s.%N)
    "$install_program" --debug "$dir/src" "$dir/dst" > "$dir/debug.txt"
    end=$(date +%s.%N)
    seconds=$(echo "$end - $start" | bc)
    allocated=$(( $(stat -c %b "$dir/dst") * $(stat -c %B "$dir/dst") ))
    printf '%-6s run %d: %6.3f s, %d bytes allocated of %d, %s\n' \
      "$fs" "$run" "$seconds" "$allocated" "$(stat -c %s "$dir/dst")" \
      "$(tail -n 1 "$dir/debug.txt")"
  done
  cmp "$dir/src" "$dir/dst" && echo "$fs: content identical"
done
