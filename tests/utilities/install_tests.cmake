# Tests of install and of the modules only install is built with.
pelmora_add_gtest(NAME install_modules_test LABEL utilities
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_modules_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/copy_modules_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/portability_modules_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/regex_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/regex_search_test.cc
  LIBS install_modules
  DEPENDS tamsel_install)
target_compile_definitions(install_modules_test PRIVATE
  INSTALL_PROGRAM="$<TARGET_FILE:tamsel_install>")

pelmora_add_gtest(NAME install_program_test LABEL utilities
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_program_test.cc
  DEPENDS tamsel_install)
target_compile_definitions(install_program_test PRIVATE
  INSTALL_PROGRAM="$<TARGET_FILE:tamsel_install>")

# A client of the copy engine, run as a child by the engine's tests.
add_executable(copy_client ${CMAKE_CURRENT_LIST_DIR}/copy_client.cc)
target_link_libraries(copy_client PRIVATE install_modules)

pelmora_add_gtest(NAME copy_engine_test LABEL utilities
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/copy_engine_test.cc
  LIBS install_modules
  DEPENDS copy_client tamsel_install)
target_compile_definitions(copy_engine_test PRIVATE
  COPY_CLIENT="$<TARGET_FILE:copy_client>"
  INSTALL_PROGRAM="$<TARGET_FILE:tamsel_install>")
