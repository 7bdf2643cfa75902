# pelmora_quick_start(TARGET...): programs started for every compile (the
# driver and the compiler proper) carry the C++ runtime inside them and
# leave out libraries they do not use, which spares the dynamic loader most
# of its start-up work.  Not in sanitizer or fuzz builds (their runtimes
# want the shared one) nor when cross-compiling (the target has its own).
function(pelmora_quick_start)
  if(PELMORA_SANITIZE OR PELMORA_FUZZ OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  foreach(_t ${ARGN})
    target_link_options(${_t} PRIVATE -static-libstdc++ -static-libgcc
                        -Wl,-O1,--as-needed)
  endforeach()
endfunction()
