#!/bin/bash
# Assembles the installation tree: the driver and the archive-tool wrappers
# in usr/bin, the phase programs and the plug-in in the version directory of
# usr/libexec/vexel, the runtime objects in that of usr/lib/vexel, the
# target's binary tools (Debian's ARM ar, nm, ranlib, objcopy, ld and strip)
# in the target's tool directory usr/<machine>/bin, and the target's C library and headers in
# usr/ and lib/, where the standard prefixes find them relative to the
# programs themselves.
# Usage: stage.sh SYSROOT STAGE BIN_PROGRAM... -- LIBEXEC_FILE...
set -euo pipefail
sysroot="$1" stage="$2"
shift 2
bin_programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  bin_programs+=("$1")
  shift
done
[ $# -gt 0 ] && shift
machine=armv7-sorvik-linux-musleabihf
libexec="$stage/usr/libexec/vexel/$machine/13.3.0"
libdir="$stage/usr/lib/vexel/$machine/13.3.0"
tooldir="$stage/usr/$machine/bin"
if [ ! -d "$sysroot/usr/include" ]; then
  echo "missing $sysroot: run scripts/setup.sh" >&2
  exit 1
fi
mkdir -p "$stage/usr/bin" "$libexec" "$libdir" "$tooldir"
cp -a "$sysroot/usr/include" "$sysroot/usr/lib" "$stage/usr/"
cp -a "$sysroot/lib" "$stage/"
cp -a "$sysroot/runtime/." "$libdir/"
cp "${bin_programs[@]}" "$stage/usr/bin/"
cp "$@" "$libexec/"
ln -sfn /usr/bin/arm-linux-gnueabihf-as "$libexec/as"
# Where clang keeps its own headers, settled once for every compile.
clang -print-resource-dir > "$libexec/clang-resource-dir"
for tool in ar nm ranlib objcopy ld strip; do
  ln -sfn "/usr/bin/arm-linux-gnueabihf-$tool" "$tooldir/$tool"
done
