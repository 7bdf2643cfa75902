# The ARM architecture, CPU and FPU tables are generated from
# arm-tables.def at build time; the generator checks every name and count.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_arm_dir ${CMAKE_CURRENT_SOURCE_DIR}/common/config/arm)
set(VEXEL_ARM_TABLES_CC ${CMAKE_CURRENT_BINARY_DIR}/arm-tables-generated.cc)
add_custom_command(
  OUTPUT ${VEXEL_ARM_TABLES_CC}
  COMMAND ${Python3_EXECUTABLE} ${_arm_dir}/armgen.py
          ${_arm_dir}/arm-tables.def ${VEXEL_ARM_TABLES_CC}
  DEPENDS ${_arm_dir}/armgen.py ${_arm_dir}/arm-tables.def
          ${CMAKE_CURRENT_SOURCE_DIR}/optgen.py
          ${CMAKE_SOURCE_DIR}/support/table_strings.py
  COMMENT "Generating the ARM architecture, CPU and FPU tables"
  VERBATIM)
target_sources(vexel_driver PRIVATE ${VEXEL_ARM_TABLES_CC})
