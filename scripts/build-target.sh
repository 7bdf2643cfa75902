#!/bin/bash
# Builds Pelmora's own files of this tree for the target (ARMv7-A, Thumb-2,
# hard-float EABI, musl) and stages them in build/target/stage/ as they lie
# on a Pelmora system:
#   usr/bin/        vexel vexel-ar vexel-nm vexel-ranlib install test
#                   vscript-executor vscript-printowner
#   usr/libexec/vexel/armv7-sorvik-linux-musleabihf/13.3.0/
#                   vexcomp linkgather lto-relay liblto_relay.so and the
#                   driver's recorded target data
#   usr/lib/        libqolm.so.0.0 (and its link), the five account-tools
#                   objects, qy-embed.o, editor-main.o, libvarnelscript.so.0,
#                   musl and its start files
#   usr/lib/pkgconfig/libqolm.pc   usr/include/qolm.h (and musl's headers)
# C++ is compiled by clang++ against libc++ for musl (set-up builds it);
# every C source is compiled by our own vexel, taken from the host build's
# installation tree, which must be built first.  libacl and libattr, which
# install needs, are built once from Debian's sources with that vexel.
# Files of the stage that this script does not make (the Qt programs and
# the fetcher, from their own build) are left alone.
# Usage: build-target.sh [HOST_BUILD_DIR]   (default build/sanitize)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
host_build="$(cd "${1:-$root/build/sanitize}" && pwd)"
vexel="$host_build/stage/usr/bin/vexel"
if [ ! -x "$vexel" ]; then
  echo "build-target: no host vexel at $vexel: build the host tree first" >&2
  exit 1
fi
sysroot="$root/build/armhf-sysroot"
runtimes="$root/build/armhf-runtimes"
sources="$root/build/target-sources"
build="$root/build/target"
stage="$build/stage"
toolchain="$root/cmake/toolchain-armv7a-linux-musleabihf.cmake"
if [ ! -e "$runtimes/lib/libc++.a" ]; then
  echo "build-target: no libc++ for the target in $runtimes: run scripts/setup.sh" >&2
  exit 1
fi
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
# The host vexel may be a sanitizer build; leaks at its exit are not the
# target build's concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# libattr and libacl: static, position independent, compiled by vexel,
# installed into the runtimes' prefix where the toolchain file looks.
deps_stamp="$runtimes/.acl-attr-$(cat "$0" | sha256sum | cut -c1-16)"
if [ ! -e "$deps_stamp" ]; then
  work="$build/deps"
  rm -rf "$work"
  mkdir -p "$work"
  # build_library PACKAGE LIBRARY HEADER_TARGET...: the library and its
  # installed headers.
  build_library() {
    local package="$1" library="$2" dir
    shift 2
    tar -xf "$sources/$package.files/${package}_"*.orig.tar.xz -C "$work"
    dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*")"
    (cd "$dir" &&
      ./configure --host=arm-linux-musleabihf --prefix=/usr \
        CC="$vexel" AR=llvm-ar RANLIB=llvm-ranlib CFLAGS="-O2 -fPIC" \
        CPPFLAGS="-I$runtimes/include" LDFLAGS="-L$runtimes/lib" \
        --enable-static --disable-shared --disable-nls &&
      make -j"$jobs" "$library.la" &&
      make DESTDIR="$work/dest" install-libLTLIBRARIES "$@") \
      >"$work/$package.log" 2>&1 || {
        tail -40 "$work/$package.log" >&2
        echo "build-target: building $library failed (log: $work/$package.log)" >&2
        exit 1
      }
    mkdir -p "$runtimes/lib" "$runtimes/include"
    cp "$work/dest/usr/lib/$library.a" "$runtimes/lib/"
    cp -a "$work/dest/usr/include/." "$runtimes/include/"
  }
  build_library attr libattr install-data-local
  build_library acl libacl install-data-local
  rm -f "$runtimes"/.acl-attr-*
  touch "$deps_stamp"
  rm -rf "$work"
fi

# Declarations of outside libraries that the objects are compiled against
# and that are the same on every architecture: PAM's (authtok-batch) and
# the X libraries' (qy-embed).  Only these two folders are seen.
outside="$build/outside-headers"
mkdir -p "$outside"
ln -sfn /usr/include/security "$outside/security"
ln -sfn /usr/include/X11 "$outside/X11"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DPELMORA_TARGET_C_COMPILER="$vexel" \
  -DPELMORA_TARGET_SYSROOT="$sysroot" -DPELMORA_TARGET_RUNTIMES="$runtimes" \
  -DPELMORA_SYSROOT="$sysroot" \
  -DCMAKE_BUILD_TYPE=Release -DPELMORA_TARGET_DELIVERABLES=ON \
  -DPELMORA_TARGET_TEST_PROGRAMS=ON \
  -DPAM_INCLUDE_DIR="$outside" -DPAM_LIBRARY=pam \
  -DPELMORA_X_INCLUDE_DIR="$outside" >"$build.configure.log" 2>&1 || {
    cat "$build.configure.log" >&2
    exit 1
  }
# The build puts the driver's tree, libqolm and the objects into the stage
# itself (as every build does).  The programs that only the tests run stay
# in build/target/tests/target/programs.
cmake --build "$build" -j"$jobs"

mkdir -p "$stage/usr/bin" "$stage/usr/lib"
# put SOURCE DEST: replaces DEST without ever leaving half a file there.
put() {
  cp "$1" "$2.new"
  mv -f "$2.new" "$2"
}
put "$build/utilities/install" "$stage/usr/bin/install"
put "$build/utilities/bin/test" "$stage/usr/bin/test"
put "$build/script-tools/vscript-executor" "$stage/usr/bin/vscript-executor"
put "$build/script-tools/vscript-printowner" "$stage/usr/bin/vscript-printowner"
# The executor's script library (our stand-in for the distribution's).
put "$build/platform/libvarnelscript/libvarnelscript.so.0.9.8" \
  "$stage/usr/lib/libvarnelscript.so.0.9.8"
ln -sfn libvarnelscript.so.0.9.8 "$stage/usr/lib/libvarnelscript.so.0"
# What qemu-arm needs to start the staged programs on this machine (the
# tests' launchers use it): the musl loader and the libraries they load,
# and nothing else of the target.
loader="$build/loader-root"
mkdir -p "$loader/lib" "$loader/usr/lib"
ln -sfn "$stage/usr/lib/libc.so" "$loader/lib/ld-musl-armhf.so.1"
for lib in libvarnelscript.so.0 libqolm.so.0.0; do
  ln -sfn "$stage/usr/lib/$lib" "$loader/usr/lib/$lib"
done
echo "build-target: target files staged in $stage"
