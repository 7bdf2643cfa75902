#!/bin/bash
# The main job: the installed compiler driver builds the sample C program for
# Pelmora's target (armv7-a, Thumb-2, hard-float, musl), with one of its two
# sources compiled on its own and put in an archive by the installed archive
# wrapper, and qemu runs it.
set -uo pipefail
build="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
stage="$(cd "$build" && pwd)/stage"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp "$root/scripts/sample/hello.c" "$root/scripts/sample/average.c" "$work/"
cd "$work"

echo "== vexel -c average.c"
"$stage/usr/bin/vexel" -c average.c || exit 1
echo
echo "== vexel-ar rcs libaverage.a average.o"
"$stage/usr/bin/vexel-ar" rcs libaverage.a average.o || exit 1
echo
echo "== vexel-nm libaverage.a"
"$stage/usr/bin/vexel-nm" libaverage.a || exit 1
echo
echo "== vexel -v hello.c -L. -laverage -o hello"
"$stage/usr/bin/vexel" -v hello.c -L. -laverage -o hello || exit 1
echo
echo "== readelf -h hello"
readelf -h hello | grep -E 'Class|Type|Machine|Flags'
echo
echo "== qemu-arm-static hello"
qemu-arm-static -L "$stage" ./hello
echo "exit status: $?"
