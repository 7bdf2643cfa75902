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
rm -f "$libexec/clang-resource-dir"
# The headers a C compiler provides and the C library does not: C11 atomics
# and the ARM intrinsics, clang's own, since clang makes the code they name.
# Our preprocessor reads them from the compiler's include directory.
mkdir -p "$libdir/include"
resource="$(clang -print-resource-dir)/include"
for header in stdatomic.h arm_neon.h arm_acle.h arm_fp16.h arm_bf16.h; do
  cp "$resource/$header" "$libdir/include/$header"
done
# The target's predefined macros as clang gives them for the default target
# words (the driver's -march=armv7-a -mfpu=vfpv3-d16), in Thumb and in ARM
# state; vexcomp takes the target's macros from them and works out the
# option-dependent ones itself.  The first line names the words.
target=(--target=armv7a-linux-musleabihf -mfloat-abi=hard -fno-pic -nostdinc)
words=(-march=armv7-a -mfpu=vfpv3-d16)
for state in thumb arm; do
  {
    echo "// target words: ${words[*]}"
    clang "${target[@]}" "${words[@]}" "-m$state" -dM -E -x c /dev/null
  } > "$libexec/target-macros-$state.tmp"
  mv "$libexec/target-macros-$state.tmp" "$libexec/target-macros-$state"
done
# clang's answers to __has_attribute, __has_c_attribute and __has_builtin
# for the names of clang-feature-names.txt: "KIND NAME VALUE", non-zero
# answers only.
names="$libexec/clang-feature-names.txt"
while read -r kind name; do
  case "$kind" in
    attribute) echo "attribute $name __has_attribute($name)" ;;
    c-attribute) echo "c-attribute $name __has_c_attribute($name)" ;;
    builtin) echo "builtin $name __has_builtin($name)" ;;
  esac
done < "$names" |
  clang "${target[@]}" -std=gnu2x -P -E -x c - |
  awk 'NF == 3 { sub(/L$/, "", $3); if ($3 != "0") print }' \
    > "$libexec/clang-features.tmp"
mv "$libexec/clang-features.tmp" "$libexec/clang-features"
for tool in ar nm ranlib objcopy ld strip; do
  ln -sfn "/usr/bin/arm-linux-gnueabihf-$tool" "$tooldir/$tool"
done
