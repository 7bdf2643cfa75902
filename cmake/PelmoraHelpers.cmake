# pelmora_add_gtest(NAME <target> LABEL <component> SOURCES ... [LIBS ...]
#                   [DEPENDS <targets>...] [TIMEOUT <s>])
#
# One GoogleTest executable; each TEST becomes one CTest test carrying the
# component label.  Tests that run a built program get its path through the
# compile definitions that the caller adds (see tests/*/CMakeLists.txt).
include(GoogleTest)
function(pelmora_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE test_common GTest::gtest GTest::gtest_main ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "LC_ALL=C")
endfunction()
