# C compiled by our own driver `vexel`: its names for the C standards with
# extensions are the -std=olvatNN spellings.
foreach(_pelmora_std 90 99 11 17 23)
  if(DEFINED CMAKE_C${_pelmora_std}_EXTENSION_COMPILE_OPTION)
    set(CMAKE_C${_pelmora_std}_EXTENSION_COMPILE_OPTION -std=olvat${_pelmora_std})
  endif()
endforeach()
