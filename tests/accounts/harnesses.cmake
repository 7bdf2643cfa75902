# pelmora_account_harnesses(<var>)
#
# One harness program per account-tools object, each linking the object
# with the account-package stand-in, and the test-only PAM module
# pam_convplay.  Both the host build (tests/accounts) and the target build
# (tests/target/programs) make them from the same sources.  <var> is set to
# the harnesses' targets.
function(pelmora_account_harnesses var)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(harnesses)
  foreach(object acct_line_parse daystamp idspan_alloc dirwipe authtok-batch)
    if(object STREQUAL acct_line_parse)
      set(harness parse)
    elseif(object STREQUAL authtok-batch)
      set(harness authtok)
    else()
      string(REGEX REPLACE "_.*" "" harness ${object})
    endif()
    add_executable(${harness}-harness ${dir}/${harness}_harness.c)
    target_link_libraries(${harness}-harness PRIVATE ${object} lurkset_standin)
    list(APPEND harnesses ${harness}-harness)
  endforeach()
  target_include_directories(authtok-harness PRIVATE ${PAM_INCLUDE_DIR})

  add_library(pam_convplay MODULE ${dir}/pam_convplay.c)
  set_target_properties(pam_convplay PROPERTIES PREFIX "")
  target_include_directories(pam_convplay PRIVATE ${PAM_INCLUDE_DIR})
  target_link_libraries(pam_convplay PRIVATE ${PAM_LIBRARY})
  set(${var} ${harnesses} PARENT_SCOPE)
endfunction()
