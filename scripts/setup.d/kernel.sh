#!/bin/bash
# What the kernel modules build against and boot in: Debian's own kernel
# headers, build tools (Kbuild, modpost) and kernel image for amd64, taken
# with `apt-get download` and unpacked with dpkg-deb into build/kernel-sdk/
# (installing them would pull in initramfs tools and touch the machine's boot
# set-up).  The headers' Makefile names its common half by an absolute path;
# that path is pointed into the unpacked tree.  Result, under build/kernel-sdk/:
#   headers-amd64 -> usr/src/linux-headers-<release>           (make -C here)
#   vmlinuz-amd64 -> boot/vmlinuz-<release>
#   modules-amd64/  the image's media-controller and video modules, which the
#                   camera-interface test needs in the guest
#   release-amd64   the kernel release, e.g. 6.1.0-59-amd64
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/kernel-sdk"
debs="$root/build/kernel-debs"

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# The release follows the flavour's meta package, so headers and image match.
abi_of() {
  apt-cache depends "$1" 2>/dev/null | sed -n "s/^ *Depends: $2-\([0-9][^ ]*-amd64\)$/\1/p" | head -n1
}
release="$(abi_of linux-headers-amd64 linux-headers)"
if [ -z "$release" ]; then
  $SUDO apt-get update -qq
  release="$(abi_of linux-headers-amd64 linux-headers)"
fi
[ -n "$release" ] || { echo "setup: no linux-headers-amd64 in the package lists" >&2; exit 1; }
stamp="$out/.complete-$release-v1"
[ -e "$stamp" ] && exit 0

common="${release%-amd64}-common"
kbuild="linux-kbuild-$(echo "$release" | cut -d. -f1,2)"
pkgs=("linux-headers-$release" "linux-headers-$common" "$kbuild" "linux-image-$release")
mkdir -p "$debs"
need=()
for p in "${pkgs[@]}"; do
  ls "$debs/${p}_"*.deb >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  (cd "$debs" && apt-get download "${need[@]}" 2>/dev/null) || {
    $SUDO apt-get update -qq
    (cd "$debs" && apt-get download "${need[@]}")
  }
fi

rm -rf "$out"
mkdir -p "$out"
for p in "linux-headers-$release" "linux-headers-$common" "$kbuild"; do
  dpkg-deb -x "$(ls "$debs/${p}_"*.deb | tail -n1)" "$out"
done
sed -i "s#/usr/src/linux-headers-#$out/usr/src/linux-headers-#" \
  "$out/usr/src/linux-headers-$release/Makefile"

# The image: the kernel itself and the few modules the guest loads.
raw="$(mktemp -d)"
trap 'rm -rf "$raw"' EXIT
dpkg-deb -x "$(ls "$debs/linux-image-${release}_"*.deb | tail -n1)" "$raw"
mkdir -p "$out/boot" "$out/modules-amd64"
cp "$raw/boot/vmlinuz-$release" "$raw/boot/config-$release" "$out/boot/"
mods="$raw/lib/modules/$release/kernel/drivers/media"
cp "$mods/mc/mc.ko" "$mods/v4l2-core/videodev.ko" "$out/modules-amd64/"

ln -sfn "usr/src/linux-headers-$release" "$out/headers-amd64"
ln -sfn "boot/vmlinuz-$release" "$out/vmlinuz-amd64"
echo "$release" > "$out/release-amd64"
touch "$stamp"
echo "setup: kernel $release headers and image ready in $out"
