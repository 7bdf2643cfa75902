# The option table is generated from vexel/options.def at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VEXEL_OPTIONS_H ${CMAKE_CURRENT_BINARY_DIR}/options-generated.h)
set(VEXEL_OPTIONS_CC ${CMAKE_CURRENT_BINARY_DIR}/options-generated.cc)
add_custom_command(
  OUTPUT ${VEXEL_OPTIONS_H} ${VEXEL_OPTIONS_CC}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/optgen.py
          ${CMAKE_CURRENT_SOURCE_DIR}/options.def
          ${VEXEL_OPTIONS_H} ${VEXEL_OPTIONS_CC}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/optgen.py
          ${CMAKE_SOURCE_DIR}/support/table_strings.py
          ${CMAKE_CURRENT_SOURCE_DIR}/options.def
  COMMENT "Generating the option table"
  VERBATIM)
target_sources(vexel_driver PRIVATE ${VEXEL_OPTIONS_H} ${VEXEL_OPTIONS_CC})
