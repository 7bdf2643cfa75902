// Query options: search directories, file and program lookups, multilib
// directories, the system root, --help and --version, and the build
// configuration block of -v.
#pragma once

#include <cstdio>

void print_build_configuration(FILE *stream);
void display_help();
