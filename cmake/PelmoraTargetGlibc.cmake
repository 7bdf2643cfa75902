# The `target` tests of the ARM glibc programs (varnel-qt5, varnel-run-qt5,
# vscript-fetch) that scripts/build-target-qt.sh puts into the target
# stage.  The host's test sources run them under qemu-arm with the sysroot
# they were built against; each suite's CMakeLists.txt registers that
# second run when PELMORA_TARGET_GLIBC_TESTS is on.
set(PELMORA_ARMHF_GLIBC_SYSROOT "${PROJECT_SOURCE_DIR}/build/armhf-glibc-sysroot"
  CACHE PATH "The armhf glibc sysroot made by scripts/setup.sh")
if(EXISTS "${PELMORA_ARMHF_GLIBC_SYSROOT}/lib/ld-linux-armhf.so.3")
  set(_target_glibc_default ON)
else()
  set(_target_glibc_default OFF)
endif()
option(PELMORA_TARGET_GLIBC_TESTS
  "Run the ARM glibc programs of the target stage under qemu-arm"
  ${_target_glibc_default})
find_program(PELMORA_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(PELMORA_TARGET_GLIBC_TESTS AND NOT PELMORA_QEMU_ARM)
  message(FATAL_ERROR "the target tests need qemu-arm-static")
endif()
# The target's stage (tests/CMakeLists.txt sets it for the musl files).
if(NOT PELMORA_TARGET_STAGE)
  set(PELMORA_TARGET_STAGE "${PROJECT_SOURCE_DIR}/build/target/stage")
endif()
if(NOT PELMORA_TARGET_LOADER_ROOT)
  set(PELMORA_TARGET_LOADER_ROOT "${PROJECT_SOURCE_DIR}/build/target/loader-root")
endif()
set(PELMORA_TARGET_GLIBC_BIN "${PELMORA_TARGET_STAGE}/usr/bin")
# The words before a program, '|'-separated (tests/common/launcher.h).
set(PELMORA_TARGET_GLIBC_LAUNCHER
  "${PELMORA_QEMU_ARM}|-L|${PELMORA_ARMHF_GLIBC_SYSROOT}")

# The executor that checks the ARM wizard's install file and that the ARM
# runner starts.  ON: the target's ARM (musl) executor from the stage
# (scripts/build-target.sh), started by the launcher below.  OFF: the
# build's own (host) vscript-executor.
option(PELMORA_TARGET_ARM_EXECUTOR
  "Check the target tests' install files with the stage's ARM vscript-executor" ON)
set(PELMORA_TARGET_EXECUTOR_LAUNCHER
  "${PELMORA_QEMU_ARM}|-L|${PELMORA_TARGET_LOADER_ROOT}"
  CACHE STRING "How the stage's ARM vscript-executor is started")
if(PELMORA_TARGET_ARM_EXECUTOR)
  set(PELMORA_TARGET_EXECUTOR_BIN "${PELMORA_TARGET_GLIBC_BIN}/vscript-executor")
  set(PELMORA_TARGET_EXECUTOR_WORDS "${PELMORA_TARGET_EXECUTOR_LAUNCHER}")
else()
  # The build's own executor stands in.  Started by the emulated runner, a
  # sanitizer build's leak check can fail to stop its threads, which ends
  # the run; its leaks are the host tests' business, so it is off here.
  set(PELMORA_TARGET_EXECUTOR_BIN "$<TARGET_FILE:vscript-executor>")
  set(PELMORA_TARGET_EXECUTOR_WORDS "env|ASAN_OPTIONS=detect_leaks=0")
endif()
