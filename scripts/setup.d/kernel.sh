#!/bin/bash
# What the kernel modules build against and boot in: Debian's own kernel
# headers, build tools (Kbuild, modpost, objtool) and kernel images for amd64
# and for ARMv7 (the armmp flavour), and static busybox for an ARM guest.
# Everything is taken with `apt-get download` and unpacked with dpkg-deb into
# build/kernel-sdk/; nothing is installed (the headers would pull in compiler
# packages, the images initramfs tools and the machine's boot set-up).  The
# headers' Makefiles name their common half by an absolute path; that path is
# pointed into the unpacked tree.  The modules are built with clang and
# ld.lld, so each unpacked headers tree is told clang's facts in place of
# those of the compiler the kernel was built with (use_clang below).
# Result, under build/kernel-sdk/, for F in amd64 and armmp:
#   headers-F -> usr/src/linux-headers-<release>   (make -C here)
#   vmlinuz-F -> boot/vmlinuz-<release>
#   modules-F/  the image's media-controller and video modules, which the
#               camera-interface test needs in the guest
#   release-F   the kernel release, e.g. 6.1.0-59-amd64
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
stamp="$out/.complete-$abi-v3"
[ -e "$stamp" ] && exit 0

kbuild="linux-kbuild-$(echo "$abi" | cut -d. -f1,2)"
pkgs=("linux-headers-$abi-amd64" "linux-headers-$abi-common" "$kbuild"
      "linux-image-$abi-amd64"
      "linux-headers-$abi-armmp:armhf" "linux-image-$abi-armmp:armhf"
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

# The cache holds what is listed above and nothing else (older releases,
# packages no longer used).
keep=()
for p in "${pkgs[@]}"; do
  keep+=("$(deb_of "$p")")
done
for f in "$debs"/*.deb; do
  case " ${keep[*]} " in *" $f "*) ;; *) rm -f "$f" ;; esac
done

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

# use_clang DIR: the tool facts of the headers tree DIR become those of
# clang, its integrated assembler and ld.lld.  The kernel's own build
# recorded the facts of the tools it was built with, and Kbuild chooses its
# flags by them (include/config/auto.conf), many of which clang 14 refuses;
# the kernel's headers test the same facts (include/generated/autoconf.h).
# What clang 14 cannot do is dropped: return thunks, straight-line
# speculation hardening and call-used register zeroing on x86, compiler
# plug-ins, and the other compiler's own work-arounds.  Zero initialisation
# of automatic variables takes clang 14's enabling flag, and implicit
# fall-through is warned about in clang's spelling.  The amd64 kernel
# expects a call at every recorded mcount site, which it patches itself;
# clang 14 cannot record the sites on x86 and objtool would turn the calls
# into no-ops (ftrace then rejects the module's code), so Kbuild's
# recordmcount records them, as for armmp.  Nothing that shapes the
# kernel's structures changes.
version_of() { sed -n 's/.* \([0-9]*\)\.\([0-9]*\)\.\([0-9]*\).*/\1 \2 \3/p' | head -n1 |
  awk '{ printf "%d%02d%02d", $1, $2, $3 }'; }
clang_text="$(LC_ALL=C clang --version | head -n1)"
clang_version="$(LC_ALL=C clang --version | version_of)"
lld_version="$(LC_ALL=C ld.lld --version | version_of)"
[ -n "$clang_version" ] && [ -n "$lld_version" ] || {
  echo "setup: no version of clang or ld.lld" >&2
  exit 1
}
# fact DIR NAME [VALUE]: CONFIG_NAME becomes VALUE, or is unset without one.
fact() {
  local conf="$1/include/config/auto.conf" header="$1/include/generated/autoconf.h"
  local name="CONFIG_$2" def
  sed -i -e "/^$name=/d" "$conf"
  sed -i -e "/^#define $name /d" "$header"
  [ $# -ge 3 ] || return 0
  echo "$name=$3" >> "$conf"
  case "$3" in
    y) def=1 ;;
    [0-9]*) def="$3" ;;
    *) def="\"$3\"" ;;
  esac
  echo "#define $name $def" >> "$header"
}
use_clang() {
  local d="$1" name
  grep -qx 'CONFIG_CC_IS_GCC=y' "$d/include/config/auto.conf" || {
    echo "setup: $d does not record its compiler as expected" >&2
    exit 1
  }
  fact "$d" CC_IS_GCC
  fact "$d" CC_IS_CLANG y
  fact "$d" GCC_VERSION 0
  fact "$d" CLANG_VERSION "$clang_version"
  fact "$d" CC_VERSION_TEXT "$clang_text"
  fact "$d" AS_IS_GNU
  fact "$d" AS_IS_LLVM y
  fact "$d" AS_VERSION "$clang_version"
  fact "$d" LD_IS_BFD
  fact "$d" LD_IS_LLD y
  fact "$d" LD_VERSION 0
  fact "$d" LLD_VERSION "$lld_version"
  for name in RETHUNK CC_HAS_RETURN_THUNK SLS CC_HAS_SLS CC_HAS_ZERO_CALL_USED_REGS \
              GCC10_NO_ARRAY_BOUNDS CC_NO_ARRAY_BOUNDS GCC_ASM_GOTO_OUTPUT_WORKAROUND \
              $(sed -n 's/^CONFIG_\([A-Z0-9_]*GCC_PLUGIN[A-Z0-9_]*\)=.*/\1/p' "$d/include/config/auto.conf"); do
    fact "$d" "$name"
  done
  if grep -qx 'CONFIG_CC_HAS_AUTO_VAR_INIT_ZERO_BARE=y' "$d/include/config/auto.conf"; then
    fact "$d" CC_HAS_AUTO_VAR_INIT_ZERO_BARE
    fact "$d" CC_HAS_AUTO_VAR_INIT_ZERO_ENABLER y
  fi
  if grep -qx 'CONFIG_FTRACE_MCOUNT_USE_CC=y' "$d/include/config/auto.conf"; then
    fact "$d" FTRACE_MCOUNT_USE_CC
    fact "$d" FTRACE_MCOUNT_USE_RECORDMCOUNT y
  fi
  fact "$d" CC_IMPLICIT_FALLTHROUGH -Wimplicit-fallthrough
}

for flavour in amd64 armmp; do
  rel="$abi-$flavour"
  sed -i "s#/usr/src/linux-headers-#$out/usr/src/linux-headers-#" \
    "$out/usr/src/linux-headers-$rel/Makefile"
  use_clang "$out/usr/src/linux-headers-$rel"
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

rm -rf "$raw/bb"
dpkg-deb -x "$(deb_of busybox-static:armhf)" "$raw/bb"
cp "$raw/bb/bin/busybox" "$out/busybox-armhf"

touch "$stamp"
echo "setup: kernel $abi headers and images (amd64, armmp) ready in $out"
