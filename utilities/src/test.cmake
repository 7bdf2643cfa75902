# test: condition evaluation.  Built with the shared modules; it sets the
# failure status to 2 at start-up.
#
# The build tool already has a rule called "test" (running the test suites),
# so the target cannot produce a file of that name directly; the linked
# program is copied to bin/test after each build, and that is the program.
add_executable(util_test src/test.cc)
target_link_libraries(util_test PRIVATE utilities_shared)
set(UTILITIES_TEST_PROGRAM ${CMAKE_CURRENT_BINARY_DIR}/bin/test
  CACHE INTERNAL "The built test program")
add_custom_command(TARGET util_test POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/bin
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:util_test>
          ${UTILITIES_TEST_PROGRAM}
  VERBATIM)
