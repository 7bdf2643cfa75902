#!/bin/bash
# The main job: the installed compiler driver builds the sample C program for
# Pelmora's target (armv7-a, Thumb-2, hard-float, musl), and qemu runs it.
set -uo pipefail
build="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
stage="$build/stage"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== vexel -v hello.c average.c -o hello"
"$stage/usr/bin/vexel" -v "$root/scripts/sample/hello.c" \
  "$root/scripts/sample/average.c" -o "$work/hello" || exit 1
echo
echo "== readelf -h hello"
readelf -h "$work/hello" | grep -E 'Class|Type|Machine|Flags'
echo
echo "== qemu-arm-static hello"
qemu-arm-static -L "$stage" "$work/hello"
echo "exit status: $?"
