# pelmora_quick_start(TARGET...): programs started for every compile (the
# driver and the compiler proper) are static position-independent
# executables.  Each compile starts two of them on top of clang and the
# assembler, and a dynamically linked start (mapping the C library, binding
# its symbols, relocating its data) costs about as much again as the whole
# of an empty static program's run.  Address randomisation is kept.
# iconv still loads its converters for charsets beyond its built-in ones
# from the installed C library, which has to be the release linked in.
# Not in sanitizer or fuzz builds (their runtimes want the shared one) nor
# when cross-compiling (the target has its own).
function(pelmora_quick_start)
  if(PELMORA_SANITIZE OR PELMORA_FUZZ OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  foreach(_t ${ARGN})
    target_link_options(${_t} PRIVATE -static-pie -Wl,-O1)
  endforeach()
endfunction()
