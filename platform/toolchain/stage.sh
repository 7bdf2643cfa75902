#!/bin/bash
# Assembles the installation tree: the driver in usr/bin, the phase programs
# in the version directory of usr/libexec/vexel, the runtime objects in that
# of usr/lib/vexel, and the target's C library and headers in usr/ and lib/,
# where the driver's standard prefixes find them relative to its own place.
# Usage: stage.sh SYSROOT STAGE VEXEL PROGRAM...
set -euo pipefail
sysroot="$1" stage="$2" vexel="$3"
shift 3
machine=armv7-sorvik-linux-musleabihf
libexec="$stage/usr/libexec/vexel/$machine/13.3.0"
libdir="$stage/usr/lib/vexel/$machine/13.3.0"
if [ ! -d "$sysroot/usr/include" ]; then
  echo "missing $sysroot: run scripts/setup.sh" >&2
  exit 1
fi
mkdir -p "$stage/usr/bin" "$libexec" "$libdir"
cp -a "$sysroot/usr/include" "$sysroot/usr/lib" "$stage/usr/"
cp -a "$sysroot/lib" "$stage/"
cp -a "$sysroot/runtime/." "$libdir/"
cp "$vexel" "$stage/usr/bin/vexel"
cp "$@" "$libexec/"
ln -sfn /usr/bin/arm-linux-gnueabihf-as "$libexec/as"
