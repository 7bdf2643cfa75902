# The file-installation program.  The target cannot be called "install"
# (CMake reserves that name); the program file still is.

# The modules only install is built with (also linked by their unit tests).
add_library(install_modules STATIC
  lib/backups.cc
  lib/copy.cc
  lib/directories.cc
  lib/file-names.cc
  lib/mode-change.cc
  lib/xstrtoumax.cc)
target_link_libraries(install_modules PUBLIC utilities_shared)

add_executable(tamsel_install src/install.cc)
set_target_properties(tamsel_install PROPERTIES OUTPUT_NAME install)
target_link_libraries(tamsel_install PRIVATE install_modules)
