# pelmora_relocatable_object(NAME <name> TARGET <object library>)
#
# A deliverable that other programs link in: the object library's objects
# joined by the linker into one relocatable NAME.o in the build folder
# (custom target <name>, whose PELMORA_OBJECT_FILE property is the file's
# path, for the tests), and copied into the installation tree's library
# directory, ${PELMORA_STAGE}/usr/lib/NAME.o, by every build.
function(pelmora_relocatable_object)
  cmake_parse_arguments(R "" "NAME;TARGET" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${R_NAME}.o)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_LINKER} -r -o ${out} $<TARGET_OBJECTS:${R_TARGET}>
    DEPENDS ${R_TARGET} $<TARGET_OBJECTS:${R_TARGET}>
    COMMENT "Joining ${R_NAME}.o"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${R_NAME} ALL DEPENDS ${out})
  set_target_properties(${R_NAME} PROPERTIES PELMORA_OBJECT_FILE ${out})
  add_custom_target(${R_NAME}-stage ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELMORA_STAGE}/usr/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${out} ${PELMORA_STAGE}/usr/lib/${R_NAME}.o
    DEPENDS ${out} ${R_NAME}
    COMMENT "Installing ${R_NAME}.o into ${PELMORA_STAGE}/usr/lib"
    VERBATIM)
endfunction()
