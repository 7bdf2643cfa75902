# The demangler's vocabulary tables (built-in types, operators, standard
# abbreviations) are generated from demangle-tables.def, whose counts and
# order the generator checks.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_demangle_tables ${CMAKE_CURRENT_BINARY_DIR}/demangle-tables.inc)
add_custom_command(
  OUTPUT ${_demangle_tables}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/demangle-tables.py
          ${CMAKE_CURRENT_SOURCE_DIR}/demangle-tables.def ${_demangle_tables}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/demangle-tables.py
          ${CMAKE_CURRENT_SOURCE_DIR}/table_strings.py
          ${CMAKE_CURRENT_SOURCE_DIR}/demangle-tables.def
  COMMENT "Generating the demangler's tables")
target_sources(vexel_support PRIVATE ${_demangle_tables})
target_include_directories(vexel_support PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
