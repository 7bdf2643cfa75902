# The file-installation program.  The target cannot be called "install"
# (CMake reserves that name); the program file still is.

# The modules only install is built with (also linked by their unit tests).
add_library(install_modules STATIC
  lib/backups.cc
  lib/canonicalize.cc
  lib/copied-files.cc
  lib/copy.cc
  lib/copy-data.cc
  lib/directories.cc
  lib/file-names.cc
  lib/force-link.cc
  lib/hash.cc
  lib/keywords.cc
  lib/mode-change.cc
  lib/permissions.cc
  lib/regex-automaton.cc
  lib/regex-engine.cc
  lib/regex-parse.cc
  lib/regex-search.cc
  lib/timestamps.cc
  lib/xstrtoumax.cc
  lib/yes-no.cc)
# ACLs through libacl, extended attributes through libattr.
find_library(ACL_LIBRARY acl REQUIRED)
find_library(ATTR_LIBRARY attr REQUIRED)
target_link_libraries(install_modules PUBLIC utilities_shared
  ${ACL_LIBRARY} ${ATTR_LIBRARY})

add_executable(tamsel_install src/install.cc)
set_target_properties(tamsel_install PROPERTIES OUTPUT_NAME install)
target_link_libraries(tamsel_install PRIVATE install_modules)
