# pelmora_add_gtest(NAME <target> LABEL <component> SOURCES ... [LIBS ...]
#                   [DEPENDS <targets>...] [TIMEOUT <s>] [PREFIX <p>]
#                   [COST <n>])
#
# One GoogleTest executable; each TEST becomes one CTest test carrying the
# component label.  Tests that run a built program get its path through the
# compile definitions that the caller adds (see tests/*/CMakeLists.txt).
# PREFIX goes in front of every test's name (a suite registered twice).
# COST starts long tests early in a parallel run that has no timings yet
# (a fresh clone).
include(GoogleTest)
function(pelmora_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT;PREFIX;COST" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE test_common GTest::gtest GTest::gtest_main ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  set(_cost)
  if(T_COST)
    set(_cost COST ${T_COST})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "LC_ALL=C" ${_cost})
endfunction()

# pelmora_add_fuzz_target(NAME <target> SOURCES ... [LIBS ...] CORPUS <dir>...)
#
# A fuzz target defines LLVMFuzzerTestOneInput.  In a fuzz build
# (-DPELMORA_FUZZ=ON, clang) it links with libFuzzer; in every other build it
# links with a small driver that feeds it each file of its seed corpus, and
# that run is a CTest test (label "fuzz-corpus"), so CI replays the corpora.
function(pelmora_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # scripts/fuzz.sh reads the targets and their seed corpora (a list of
  # directories) from here.
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${F_NAME} ${F_CORPUS}\n")
  if(PELMORA_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${F_NAME} PRIVATE pelmora_fuzz_replay)
  endif()
  if(PELMORA_TESTS AND NOT PELMORA_FUZZ)
    add_test(NAME fuzz-corpus.${F_NAME} COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(fuzz-corpus.${F_NAME} PROPERTIES
      LABELS fuzz-corpus TIMEOUT 300 ENVIRONMENT "LC_ALL=C")
  endif()
endfunction()

# pelmora_target_program(<var> <path in the target stage or absolute path>)
#
# The tests of the target build run the same test sources against the
# target's files under qemu-arm.  A test gets, in place of the program, a
# launcher of the same name (in target-launch/ of the calling folder, target
# target-launch-<name>) that starts the target's program under qemu-arm
# with the target's loader, so that it runs however the test starts it:
# directly, through a shell or in a private mount namespace, with the
# zeroth argument it was given.  <var> is set to the launcher's path.
function(pelmora_target_program var path)
  get_filename_component(name ${path} NAME)
  if(NOT IS_ABSOLUTE ${path})
    set(path ${PELMORA_TARGET_STAGE}/${path})
  endif()
  set(t target-launch-${name})
  if(NOT TARGET ${t})
    add_executable(${t} ${CMAKE_SOURCE_DIR}/tests/common/target_launcher.c)
    target_compile_definitions(${t} PRIVATE TARGET_PROGRAM="${path}"
      QEMU_ARM="${PELMORA_QEMU_ARM}" LOADER_ROOT="${PELMORA_TARGET_LOADER_ROOT}")
    # Copied under the program's own name (which may be a name the build
    # tool keeps for itself, like "test").
    add_custom_command(TARGET ${t} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/target-launch
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${t}>
              ${CMAKE_CURRENT_BINARY_DIR}/target-launch/${name}
      VERBATIM)
  endif()
  set(${var} ${CMAKE_CURRENT_BINARY_DIR}/target-launch/${name} PARENT_SCOPE)
endfunction()
