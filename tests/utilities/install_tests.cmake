# Tests of install and of the modules only install is built with.
pelmora_add_gtest(NAME install_modules_test LABEL utilities
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_modules_test.cc
  LIBS install_modules)

pelmora_add_gtest(NAME install_program_test LABEL utilities
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_program_test.cc
  DEPENDS tamsel_install)
target_compile_definitions(install_program_test PRIVATE
  INSTALL_PROGRAM="$<TARGET_FILE:tamsel_install>")
