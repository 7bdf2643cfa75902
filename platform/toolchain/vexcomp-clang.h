// Code generation of vexcomp: the decoded command line and option state
// mapped onto clang, which preprocesses or translates the one C input into
// Thumb-2 hard-float assembly for armv7-a against the sysroot's headers.
#pragma once

#include "platform/toolchain/vexcomp-options.h"

#include <string>
#include <vector>

struct clang_job {
  std::vector<std::string> words;  // the clang command
  std::string output;              // "-o" file, or empty
  std::string final_insns_dump;    // "-fdump-final-insns=" file, or empty
  bool writes_assembly = false;    // neither -E nor -fsyntax-only
};

// Builds the clang command for LINE; options that cannot be mapped are
// reported as errors.  Returns false when one was.
bool map_onto_clang(const vexcomp_command_line &line, const char *argv0,
                    clang_job *job);
