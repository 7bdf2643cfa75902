#!/bin/bash
# The ARMv7-A hard-float glibc sysroot that varnel-qt5, varnel-run-qt5 and
# vscript-fetch are cross-built against and run on under qemu-arm: Debian's
# armhf library and -dev packages unpacked by mmdebstrap's extract variant
# into build/armhf-glibc-sysroot/ (nothing is installed into the machine's
# own armhf packages).  Their libraries exist for ARM only on glibc.
#
# No compiler program is unpacked: the list below holds libraries and their
# headers only, and the check after the unpack fails the set-up should a
# dependency ever bring one in.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/armhf-glibc-sysroot"
debs="$root/build/armhf-glibc-debs"
pkgs=(libc6-dev libstdc++-12-dev
      qtbase5-dev libqt5svg5
      libudev-dev libblkid-dev libcap-dev libssl-dev skalibs-dev
      libx11-dev libxkbfile-dev libcurl4-openssl-dev)
stamp="$out/.complete-$( (printf '%s\n' "${pkgs[@]}"; cat "$0") | sha256sum | cut -c1-16)"
[ -e "$stamp" ] && exit 0

# The host's own archive lines, so the sysroot matches the machine's release.
mirror=/etc/apt/sources.list.d/debian.sources
[ -e "$mirror" ] || mirror=/etc/apt/sources.list
suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"

rm -rf "$out"
mkdir -p "$debs"
include="$(IFS=,; echo "${pkgs[*]}")"
# Downloaded archives are kept in $debs so that a rebuild of the sysroot
# fetches only what changed.
# A failed index download (the archive's network) is tried twice more.
for attempt in 1 2 3; do
  rm -rf "$out"
  mmdebstrap --quiet --variant=extract --architectures=armhf \
    --include="$include" \
    --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && find '$debs' -name '*.deb' -exec cp -t \"\$1/var/cache/apt/archives/\" {} +" \
    --extract-hook="find \"\$1/var/cache/apt/archives\" -name '*.deb' -exec cp -u -t '$debs' {} +" \
    "$suite" "$out" "$mirror" </dev/null && break
  [ "$attempt" -lt 3 ] || exit 1
  echo "armhf-glibc-sysroot: mmdebstrap failed, trying again" >&2
  sleep 10
done

# No compiler program may be in the tree.
bad="$(find "$out/usr/bin" "$out/bin" -maxdepth 1 \
  \( -name 'gcc*' -o -name 'g++*' -o -name 'cpp*' -o -name 'cc' -o -name 'c++' \
     -o -name '*-gcc*' -o -name '*-g++*' -o -name '*-cpp*' -o -name 'cc1*' \) \
  2>/dev/null || true)"
bad+="$(find "$out/usr/lib" "$out/usr/libexec" -name 'cc1*' 2>/dev/null || true)"
if [ -n "$bad" ]; then
  echo "armhf-glibc-sysroot: compiler programs were unpacked:" >&2
  echo "$bad" >&2
  exit 1
fi

# libgcc's -dev package, which the C++ library's needs, carries a stack
# trace library; this tree has its own symbolizer and never uses another,
# so it is not kept.
rm -f "$out"/usr/lib/gcc/arm-linux-gnueabihf/*/libbacktrace.a \
      "$out"/usr/lib/gcc/arm-linux-gnueabihf/*/include/backtrace.h \
      "$out"/usr/lib/gcc/arm-linux-gnueabihf/*/include/backtrace-supported.h

# Absolute symbolic links (libfoo.so -> /lib/arm-linux-gnueabihf/...) would
# point into the machine's own tree: make them relative to the sysroot.
find "$out" -type l -lname '/*' | while read -r link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$out$target")" "$link"
done
touch "$stamp"
