#!/bin/bash
# The target sysroot: musl, the kernel's headers, the compiler runtime and
# LLVM's unwinder for armhf, taken from Debian's packages with `apt-get
# download` and unpacked with dpkg-deb (installing them would pull in a
# compiler, which the system's own toolchain replaces).  Result:
# build/armhf-sysroot/ with
#   usr/include  usr/lib  lib/ld-musl-armhf.so.1  runtime/ (start/end objects,
#   the runtime, unwinder, coverage and sanitizer libraries under the names
#   the driver's link spec uses, crtfastmath.o and libyomp.spec, the last two
#   made from platform/toolchain/runtime/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/armhf-sysroot"
debs="$root/build/armhf-debs"
runtime_src="$root/platform/toolchain/runtime"
# The stamp names the sources made here, so a change to them rebuilds.
stamp="$out/.complete-v2-$(cat "$runtime_src"/* "$0" | sha256sum | cut -c1-16)"
[ -e "$stamp" ] && exit 0

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  $SUDO apt-get update -qq
fi
mkdir -p "$debs"
pkgs=(musl:armhf musl-dev:armhf linux-libc-dev:armhf libclang-rt-14-dev:armhf
      libunwind-14-dev:armhf)
need=()
for p in "${pkgs[@]}"; do
  name="${p%%:*}"
  ls "$debs/${name}_"*_armhf.deb >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  (cd "$debs" && apt-get download "${need[@]}" 2>/dev/null) || {
    $SUDO apt-get update -qq
    (cd "$debs" && apt-get download "${need[@]}")
  }
fi

raw="$(mktemp -d)"
trap 'rm -rf "$raw"' EXIT
for f in "$debs"/*.deb; do dpkg-deb -x "$f" "$raw"; done

rm -rf "$out"
mkdir -p "$out/usr/include" "$out/usr/lib" "$out/lib" "$out/runtime"
# C library headers, then the kernel's (asm from the armhf tree).
cp -a "$raw/usr/include/arm-linux-musleabihf/." "$out/usr/include/"
for d in linux asm-generic mtd rdma sound video xen misc; do
  [ -d "$raw/usr/include/$d" ] && cp -a "$raw/usr/include/$d" "$out/usr/include/"
done
cp -a "$raw/usr/include/arm-linux-gnueabihf/asm" "$out/usr/include/asm"
# C library objects and archives; the compiler-wrapper script and its spec
# file are not part of the sysroot.
for f in "$raw/usr/lib/arm-linux-musleabihf/"*; do
  case "$(basename "$f")" in
    *.specs) ;;
    *) cp -a "$f" "$out/usr/lib/" ;;
  esac
done
cp -a "$raw/lib/arm-linux-musleabihf/libc.so" "$out/usr/lib/libc.so"
ln -sf ../usr/lib/libc.so "$out/lib/ld-musl-armhf.so.1"
# The compiler runtime stands in for the driver's runtime library and its
# start and end objects.
rt="$raw/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux"
for n in crtbeginS.o crtbegin.o crtbeginT.o; do
  cp "$rt/clang_rt.crtbegin-armhf.o" "$out/runtime/$n"
done
for n in crtendS.o crtend.o; do
  cp "$rt/clang_rt.crtend-armhf.o" "$out/runtime/$n"
done
# Objects of our own for the target, compiled against the sysroot.
target_cc() {
  clang --target=armv7a-linux-musleabihf -mfloat-abi=hard -mfpu=vfpv3-d16 \
    -mthumb -fPIC -O2 -nostdinc -isystem "$(clang -print-resource-dir)/include" \
    -isystem "$out/usr/include" "$@"
}
work="$raw/objects"
mkdir -p "$work"
target_cc -c "$runtime_src/checked-printf.c" -o "$work/checked-printf.o"
target_cc -c "$runtime_src/crtfastmath.c" -o "$out/runtime/crtfastmath.o"
cp "$runtime_src/libyomp.spec" "$out/runtime/libyomp.spec"
# archive OUT IN.a... EXTRA.o...: one archive of every member of the inputs.
archive() {
  local dest="$1" dir
  shift
  dir="$(mktemp -d "$work/ar.XXXXXX")"
  for input in "$@"; do
    case "$input" in
      *.a) (cd "$dir" && arm-linux-gnueabihf-ar x "$input") ;;
      *) cp "$input" "$dir/" ;;
    esac
  done
  rm -f "$dest"
  (cd "$dir" && arm-linux-gnueabihf-ar rcs "$dest" ./*.o)
}
unwind="$raw/usr/lib/arm-linux-gnueabihf/libunwind.a"
cp "$rt/libclang_rt.builtins-armhf.a" "$out/runtime/libvexel.a"
# The unwinder (ARM EHABI personality routines, _Unwind_*) for
# -funwind-tables, -fexceptions and -fasynchronous-unwind-tables: in the
# static link's libvexel_eh and in libvexel_s, which dynamic links use.
archive "$out/runtime/libvexel_eh.a" "$unwind" "$work/checked-printf.o"
archive "$out/runtime/libvexel_s.a" "$rt/libclang_rt.builtins-armhf.a" \
  "$unwind" "$work/checked-printf.o"
# The unwinder's own headers (unwind.h and what it includes): compiles read
# the sysroot's headers only, never the compiler's.
cp "$raw"/usr/include/libunwind/{unwind.h,unwind_arm_ehabi.h,unwind_itanium.h,__libunwind_config.h} \
  "$out/usr/include/"
# The coverage runtime of --coverage and -fprofile-arcs.
archive "$out/runtime/libocov.a" "$rt/libclang_rt.profile-armhf.a" \
  "$work/checked-printf.o"
# The undefined-behaviour sanitizer's minimal runtime, the one that works on
# musl (the full one does not).
cp "$rt/libclang_rt.ubsan_minimal-armhf.a" "$out/runtime/libubsan.a"
# The stack-protector helpers are in musl itself.
printf '!<arch>\n' > "$out/runtime/libssp_nonshared.a"
rm -f "$out"/.complete-*
touch "$stamp"
echo "setup: armhf sysroot ready in $out"
