// The final-insns dump of vexcomp: the generated assembly without its
// debug-information directives, sections, labels and comments, so that two
// compilations that differ only in -g give the same dump when their code is
// the same.
#pragma once

#include <string>

std::string strip_debug_information(const std::string &assembly);
