# Included after project() by cmake/toolchain-arm-linux-gnueabihf.cmake: the
# build machine's Qt 5 code generators, under the target names that Qt's
# package files would otherwise point at the sysroot's ARM programs.
foreach(tool moc uic rcc)
  find_program(PELMORA_HOST_QT_${tool} ${tool}
    PATHS /usr/lib/qt5/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  if(NOT TARGET Qt5::${tool})
    add_executable(Qt5::${tool} IMPORTED GLOBAL)
    set_target_properties(Qt5::${tool} PROPERTIES
      IMPORTED_LOCATION "${PELMORA_HOST_QT_${tool}}")
  endif()
endforeach()
