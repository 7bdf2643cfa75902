// Pieces shared by the loading and executing halves of the library.
#pragma once

#include <cstddef>
#include <string>

namespace Varnel {

// "installfile:N", the place label of a log line about line N.
std::string line_label(std::size_t line);

// Writes a "step-start" or "step-end" line for the named step.
void write_step_line(const char *kind, const std::string &step);

}  // namespace Varnel
