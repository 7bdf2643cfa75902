# Cross-compiling for Pelmora itself: 32-bit ARMv7-A, Thumb-2 code, the
# hard-float EABI, musl.  clang/clang++ 14 generate the code, Debian's ARM
# linker links.
#
# PELMORA_TARGET_SYSROOT  musl, the kernel's headers and the compiler runtime
#                         (scripts/setup.d/armhf-sysroot.sh)
# PELMORA_TARGET_RUNTIMES LLVM's libc++, libc++abi and unwinder built for
#                         musl, and the compiler-runtime directory that clang
#                         links from (scripts/setup.d/target-runtimes.sh),
#                         and libacl and libattr (scripts/build-target.sh)
# PELMORA_TARGET_BOOTSTRAP set while those runtimes themselves are built:
#                         then no C++ library is asked for yet.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(PELMORA_TARGET_TRIPLE armv7a-linux-musleabihf)

get_filename_component(_pelmora_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT PELMORA_TARGET_SYSROOT)
  set(PELMORA_TARGET_SYSROOT "${_pelmora_root}/build/armhf-sysroot")
endif()
if(NOT PELMORA_TARGET_RUNTIMES)
  set(PELMORA_TARGET_RUNTIMES "${_pelmora_root}/build/armhf-runtimes")
endif()
# try_compile projects get the same places.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  PELMORA_TARGET_SYSROOT PELMORA_TARGET_RUNTIMES PELMORA_TARGET_BOOTSTRAP
  PELMORA_TARGET_C_COMPILER)

# PELMORA_TARGET_C_COMPILER names the C compiler: our own driver `vexel`
# (from the host build's installation tree), which brings its own sysroot,
# start files and target defaults.  Without it clang compiles C too.
find_program(PELMORA_TARGET_CLANG NAMES clang-14 clang REQUIRED)
find_program(PELMORA_TARGET_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${PELMORA_TARGET_CLANGXX})
set(CMAKE_CXX_COMPILER_TARGET ${PELMORA_TARGET_TRIPLE})
set(CMAKE_ASM_COMPILER_TARGET ${PELMORA_TARGET_TRIPLE})

# The floating-point unit every Pelmora board has (the sysroot's own objects
# use the same).  The resource directory is clang's own headers plus the
# target's compiler runtime, which the host's clang does not carry.
set(_pelmora_arch "-mthumb -mfloat-abi=hard -mfpu=vfpv3-d16")
set(_pelmora_clang "${_pelmora_arch} --sysroot=${PELMORA_TARGET_SYSROOT} -resource-dir=${PELMORA_TARGET_RUNTIMES}/clang-resource")
# Link-only words go with the standard libraries, which CMake puts on link
# lines alone, so that no compile sees an unused option.  Debian's ARM
# linker merges the inputs' build attributes (ld.lld keeps the first
# input's, which for a shared library is musl's crti.o, without the
# floating-point ones).
find_program(PELMORA_TARGET_LD NAMES arm-linux-gnueabihf-ld REQUIRED)
set(_pelmora_link "--ld-path=${PELMORA_TARGET_LD} -rtlib=compiler-rt --unwindlib=none")
if(PELMORA_TARGET_C_COMPILER)
  set(CMAKE_C_COMPILER ${PELMORA_TARGET_C_COMPILER})
  set(CMAKE_C_FLAGS_INIT "${_pelmora_arch}")
  set(CMAKE_USER_MAKE_RULES_OVERRIDE_C ${CMAKE_CURRENT_LIST_DIR}/vexel-c-rules.cmake)
else()
  set(CMAKE_C_COMPILER ${PELMORA_TARGET_CLANG})
  set(CMAKE_C_COMPILER_TARGET ${PELMORA_TARGET_TRIPLE})
  set(CMAKE_C_FLAGS_INIT "${_pelmora_clang}")
  set(CMAKE_C_STANDARD_LIBRARIES_INIT "${_pelmora_link}")
endif()
set(CMAKE_ASM_FLAGS_INIT "${_pelmora_clang}")
if(PELMORA_TARGET_BOOTSTRAP)
  set(CMAKE_CXX_FLAGS_INIT "${_pelmora_clang}")
  set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${_pelmora_link}")
  # Nothing to link a C++ program against yet.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
else()
  # libc++ (with libc++abi and the unwinder inside) is linked statically,
  # so the programs need nothing beyond musl on the target.
  set(CMAKE_CXX_FLAGS_INIT "${_pelmora_clang} -stdlib=libc++ -isystem ${PELMORA_TARGET_RUNTIMES}/include/c++/v1 -isystem ${PELMORA_TARGET_RUNTIMES}/include")
  set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${_pelmora_link} -stdlib=libc++ -L${PELMORA_TARGET_RUNTIMES}/lib")
endif()
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib)
# Relocatable objects are joined by the target's linker.
set(CMAKE_LINKER ${PELMORA_TARGET_LD})

# Libraries and headers come from the sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH ${PELMORA_TARGET_SYSROOT} ${PELMORA_TARGET_RUNTIMES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
