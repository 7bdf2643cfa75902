# Cross build for ARMv7-A (Thumb-2, hard-float EABI) on glibc, against the
# sysroot of Debian's armhf packages that scripts/setup.d/armhf-glibc-sysroot.sh
# makes.  Only the programs whose outside libraries (Qt 5, libudev, libblkid,
# libcap, OpenSSL, skalibs, Xlib, libcurl) Debian has for ARM on glibc alone
# are built this way: varnel-qt5, varnel-run-qt5 and vscript-fetch
# (scripts/build-target-qt.sh).  Qt's code generators are the build
# machine's own moc, uic and rcc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(NOT PELMORA_ARMHF_GLIBC_SYSROOT)
  get_filename_component(PELMORA_ARMHF_GLIBC_SYSROOT
    "${CMAKE_CURRENT_LIST_DIR}/../build/armhf-glibc-sysroot" ABSOLUTE)
endif()
# try_compile projects see the toolchain file again; they need the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELMORA_ARMHF_GLIBC_SYSROOT)
set(CMAKE_SYSROOT "${PELMORA_ARMHF_GLIBC_SYSROOT}")

find_program(PELMORA_CROSS_CLANG NAMES clang-14 clang REQUIRED)
find_program(PELMORA_CROSS_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER "${PELMORA_CROSS_CLANG}")
set(CMAKE_CXX_COMPILER "${PELMORA_CROSS_CLANGXX}")
set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
# Debian's armhf baseline: ARMv7-A, Thumb-2, VFPv3-D16, float arguments in
# VFP registers.  lld links, so no binutils program of the target is needed.
# File offsets and directory positions are 64 bits wide, as in Debian's own
# armhf packages: a 32-bit off_t cannot size a disk, and readdir() fails
# with EOVERFLOW on file systems whose directory positions are 64-bit hashes
# (what a 64-bit kernel hands an emulated program).
set(_pelmora_arm_flags
  "-march=armv7-a -mthumb -mfpu=vfpv3-d16 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${_pelmora_arm_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_pelmora_arm_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")

set(CMAKE_FIND_ROOT_PATH "${PELMORA_ARMHF_GLIBC_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# pkg-config reads the sysroot's .pc files only and prefixes their paths.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
  "${PELMORA_ARMHF_GLIBC_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${PELMORA_ARMHF_GLIBC_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${PELMORA_ARMHF_GLIBC_SYSROOT}")

# The sysroot's Qt names its own (ARM) moc and rcc; the targets defined
# right after project() take their place (Qt keeps targets that exist).
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/arm-linux-gnueabihf-qt-tools.cmake")
