#!/bin/bash
# The C++ runtime of Pelmora's own programs.  Debian packages libc++ only
# for the C library that is not musl, so LLVM's libc++, libc++abi and unwinder are built
# here for armv7a-linux-musleabihf from Debian's own llvm-toolchain-14
# source package (`apt-get source --download-only`, which checks every file
# against the signed Sources index), with clang and Ninja, once.  Only the
# subtrees that the runtimes build reads are unpacked from the upstream
# tarball.  Result: build/armhf-runtimes/ with
#   include/c++/v1   libc++'s headers
#   lib/             libc++.a (libc++abi and the unwinder inside), libc++abi.a,
#                    libunwind.a: static, position independent
#   clang-resource/  clang's own headers and the target's compiler runtime,
#                    the resource directory that the toolchain file names
# The sources of libacl, libattr and libpam (Debian's acl, attr and pam)
# are fetched into the same cache; scripts/build-target.sh compiles them
# with vexel, which the host build makes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
sysroot="$root/build/armhf-sysroot"
out="$root/build/armhf-runtimes"
cache="$root/build/target-sources"
toolchain="$root/cmake/toolchain-armv7a-linux-musleabihf.cmake"
llvm_version=14.0.6
# The stamp names this script, the toolchain file and the sysroot's own
# stamp, so a change to any of them builds again.
stamp="$out/.complete-$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)-$(cd "$sysroot" && ls -d .complete-* 2>/dev/null | sha256sum | cut -c1-8)"
[ -e "$stamp" ] && [ -e "$cache/acl.files/.ready" ] && [ -e "$cache/attr.files/.ready" ] &&
  [ -e "$cache/pam.files/.ready" ] && exit 0

. "$root/scripts/lib/deb-src.sh"
if deb_src_enable; then
  $SUDO apt-get update -qq
fi

# fetch PACKAGE: the source package's checked files into $cache/PACKAGE.files.
fetch() {
  local p="$1" work
  [ -e "$cache/$p.files/.ready" ] && return 0
  mkdir -p "$cache"
  work="$(deb_src_workdir "$cache" "$p")"
  deb_src_get "$work" "$work/.log" --download-only "$p" || {
    cat "$work/.log" >&2
    echo "setup: could not fetch the $p sources" >&2
    exit 1
  }
  rm -rf "${cache:?}/$p.files"
  mv "$work" "$cache/$p.files"
  touch "$cache/$p.files/.ready"
}
fetch acl
fetch attr
fetch pam
[ -e "$stamp" ] && exit 0
fetch llvm-toolchain-14

# The runtimes' own build files, libc++, libc++abi and the unwinder (whose
# headers libc++abi reads) and LLVM's CMake modules; no tests, documents or
# benchmarks.
src="$cache/llvm-runtimes-$llvm_version"
if [ ! -e "$src/.ready" ]; then
  rm -rf "$src"
  mkdir -p "$src"
  top="llvm-toolchain-14_$llvm_version"
  xz -T0 -dc "$cache/llvm-toolchain-14.files/llvm-toolchain-14_$llvm_version.orig.tar.xz" |
    tar -x -C "$src" --strip-components=1 \
      --exclude="$top/*/test" --exclude="$top/*/docs" --exclude="$top/*/benchmarks" \
      "$top/runtimes" "$top/libcxx" "$top/libcxxabi" "$top/libunwind" \
      "$top/cmake" "$top/llvm/cmake" "$top/llvm/utils/llvm-lit" "$top/llvm/utils/lit"
  touch "$src/.ready"
fi

rm -rf "$out"
mkdir -p "$out/clang-resource/lib/linux"
# clang links the compiler runtime and its start/end objects from its
# resource directory: the sysroot's armhf copies, beside clang's headers.
ln -s "$(clang -print-resource-dir)/include" "$out/clang-resource/include"
cp "$sysroot/runtime/libvexel.a" "$out/clang-resource/lib/linux/libclang_rt.builtins-armhf.a"
cp "$sysroot/runtime/crtbeginS.o" "$out/clang-resource/lib/linux/clang_rt.crtbegin-armhf.o"
cp "$sysroot/runtime/crtendS.o" "$out/clang-resource/lib/linux/clang_rt.crtend-armhf.o"

work="$root/build/armhf-runtimes-build"
rm -rf "$work"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$src/runtimes" -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DPELMORA_TARGET_BOOTSTRAP=ON \
  -DPELMORA_TARGET_SYSROOT="$sysroot" -DPELMORA_TARGET_RUNTIMES="$out" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
  -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
  -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON \
  -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBUNWIND_INCLUDE_DOCS=OFF \
  -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_COMPILER_RT=ON \
  -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON \
  -DLIBCXXABI_STATICALLY_LINK_UNWINDER_IN_STATIC_LIBRARY=ON \
  -DLIBCXXABI_INCLUDE_TESTS=OFF \
  -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_USE_COMPILER_RT=ON \
  -DLIBCXX_HAS_MUSL_LIBC=ON -DLIBCXX_CXX_ABI=libcxxabi \
  -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
  -DLIBCXX_STATICALLY_LINK_ABI_IN_STATIC_LIBRARY=ON \
  -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
  -DLIBCXX_INCLUDE_DOCS=OFF >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
cmake --build "$work" -j"$jobs" >>"$work.log" 2>&1 || { tail -50 "$work.log" >&2; exit 1; }
cmake --install "$work" >>"$work.log" 2>&1 || { tail -50 "$work.log" >&2; exit 1; }
rm -rf "$work"
touch "$stamp"
echo "setup: libc++, libc++abi and the unwinder for armv7a-linux-musleabihf ready in $out"
