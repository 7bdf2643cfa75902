#!/bin/bash
# What the kernel modules build against and boot in: Debian's own kernel
# headers, build tools (Kbuild, modpost) and kernel images for amd64 and for
# ARMv7 (the armmp flavour), the ARM cross compiler that the armmp kernel is
# built with, and static busybox for an ARM guest.  Everything is taken with
# `apt-get download` and unpacked with dpkg-deb into build/kernel-sdk/;
# nothing is installed (the headers would pull in compiler packages, the
# images initramfs tools and the machine's boot set-up).  The headers'
# Makefiles name their common half by an absolute path; that path is pointed
# into the unpacked tree.  Result, under build/kernel-sdk/, for F in amd64
# and armmp:
#   headers-F -> usr/src/linux-headers-<release>   (make -C here)
#   vmlinuz-F -> boot/vmlinuz-<release>
#   modules-F/  the image's media-controller and video modules, which the
#               camera-interface test needs in the guest
#   release-F   the kernel release, e.g. 6.1.0-59-amd64
#   cross/usr/bin/arm-linux-gnueabihf-gcc-12   (uses Debian's ARM binutils)
#   busybox-armhf  static busybox for the ARM guest
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/kernel-sdk"
debs="$root/build/kernel-debs"

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  $SUDO apt-get update -qq
fi

# The release follows the amd64 meta package, so headers and images match;
# the armmp flavour of the same release is taken alongside.
abi_of() {
  apt-cache depends "$1" 2>/dev/null | sed -n "s/^ *Depends: $2-\([0-9][^ ]*-amd64\)$/\1/p" | head -n1
}
release="$(abi_of linux-headers-amd64 linux-headers)"
if [ -z "$release" ]; then
  $SUDO apt-get update -qq
  release="$(abi_of linux-headers-amd64 linux-headers)"
fi
[ -n "$release" ] || { echo "setup: no linux-headers-amd64 in the package lists" >&2; exit 1; }
abi="${release%-amd64}"
stamp="$out/.complete-$abi-v2"
[ -e "$stamp" ] && exit 0

kbuild="linux-kbuild-$(echo "$abi" | cut -d. -f1,2)"
gccv=12
pkgs=("linux-headers-$abi-amd64" "linux-headers-$abi-common" "$kbuild"
      "linux-image-$abi-amd64"
      "linux-headers-$abi-armmp:armhf" "linux-image-$abi-armmp:armhf"
      "gcc-$gccv-arm-linux-gnueabihf" "cpp-$gccv-arm-linux-gnueabihf"
      "busybox-static:armhf")
deb_of() {
  local name="${1%%:*}" arch=amd64
  case "$1" in *:armhf) arch=armhf ;; esac
  case "$name" in linux-headers-*-common) arch=all ;; esac
  ls -v "$debs/${name}_"*"_$arch.deb" 2>/dev/null | tail -n1
}
mkdir -p "$debs"
need=()
for p in "${pkgs[@]}"; do
  [ -n "$(deb_of "$p")" ] || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  (cd "$debs" && apt-get download "${need[@]}" 2>/dev/null) || {
    $SUDO apt-get update -qq
    (cd "$debs" && apt-get download "${need[@]}")
  }
fi

rm -rf "$out"
mkdir -p "$out"
raw="$(mktemp -d)"
trap 'rm -rf "$raw"' EXIT

# Headers and build tools.  The amd64 build of Kbuild's host programs
# serves both flavours: they only read and write files.
for p in "linux-headers-$abi-amd64" "linux-headers-$abi-common" "$kbuild" \
         "linux-headers-$abi-armmp:armhf"; do
  dpkg-deb -x "$(deb_of "$p")" "$out"
done

for flavour in amd64 armmp; do
  rel="$abi-$flavour"
  sed -i "s#/usr/src/linux-headers-#$out/usr/src/linux-headers-#" \
    "$out/usr/src/linux-headers-$rel/Makefile"
  # The image: the kernel itself and the few modules the guest loads.
  rm -rf "$raw/img"
  dpkg-deb -x "$(deb_of "linux-image-$rel$([ $flavour = armmp ] && echo :armhf)")" "$raw/img"
  mkdir -p "$out/boot" "$out/modules-$flavour"
  cp "$raw/img/boot/vmlinuz-$rel" "$raw/img/boot/config-$rel" "$out/boot/"
  mods="$raw/img/lib/modules/$rel/kernel/drivers/media"
  cp "$mods/mc/mc.ko" "$mods/v4l2-core/videodev.ko" "$out/modules-$flavour/"
  ln -sfn "usr/src/linux-headers-$rel" "$out/headers-$flavour"
  ln -sfn "boot/vmlinuz-$rel" "$out/vmlinuz-$flavour"
  echo "$rel" > "$out/release-$flavour"
done

# The ARM compiler.  It finds its own programs relative to where it lies;
# the assembler and linker are Debian's installed ARM binutils, reached
# through the directory where the compiler looks for them.
mkdir -p "$out/cross"
for p in "gcc-$gccv-arm-linux-gnueabihf" "cpp-$gccv-arm-linux-gnueabihf"; do
  dpkg-deb -x "$(deb_of "$p")" "$out/cross"
done
mkdir -p "$out/cross/usr/arm-linux-gnueabihf"
ln -sfn /usr/arm-linux-gnueabihf/bin "$out/cross/usr/arm-linux-gnueabihf/bin"

rm -rf "$raw/bb"
dpkg-deb -x "$(deb_of busybox-static:armhf)" "$raw/bb"
cp "$raw/bb/bin/busybox" "$out/busybox-armhf"

touch "$stamp"
echo "setup: kernel $abi headers and images (amd64, armmp) ready in $out"
