#!/bin/bash
# The target sysroot: musl, the kernel's headers and the compiler runtime for
# armhf, taken from Debian's packages with `apt-get download` and unpacked
# with dpkg-deb (installing them would pull in a compiler, which the
# system's own toolchain replaces).  Result: build/armhf-sysroot/ with
#   usr/include  usr/lib  lib/ld-musl-armhf.so.1  runtime/ (start/end objects
#   and the runtime library under the names the driver's link spec uses)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/armhf-sysroot"
debs="$root/build/armhf-debs"
stamp="$out/.complete-v1"
[ -e "$stamp" ] && exit 0

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  $SUDO apt-get update -qq
fi
mkdir -p "$debs"
pkgs=(musl:armhf musl-dev:armhf linux-libc-dev:armhf libclang-rt-14-dev:armhf)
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
    musl-gcc.specs) ;;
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
cp "$rt/libclang_rt.builtins-armhf.a" "$out/runtime/libvexel.a"
cp "$rt/libclang_rt.builtins-armhf.a" "$out/runtime/libvexel_s.a"
# Empty archives: the unwinder and stack-protector helpers are not needed by
# C programs here.
for n in libvexel_eh.a libssp_nonshared.a; do
  printf '!<arch>\n' > "$out/runtime/$n"
done
touch "$stamp"
echo "setup: armhf sysroot ready in $out"
