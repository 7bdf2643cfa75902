// Code generation of vexcomp: the decoded command line and option state
// mapped onto clang, which translates the preprocessed text of the one C
// input into Thumb-2 hard-float assembly for armv7-a.
#pragma once

#include "platform/toolchain/vexcomp-options.h"
#include "platform/toolchain/vexcomp-preprocess.h"

#include <string>
#include <vector>

struct clang_job {
  std::vector<std::string> words;  // the clang command
  std::string output;              // "-o" file, or empty
  std::string final_insns_dump;    // "-fdump-final-insns=" file, or empty
  bool writes_assembly = false;    // neither -E nor -fsyntax-only
  bool preprocess_only = false;    // -E: our preprocessor's text is all
  // Our preprocessor runs first; its text is clang's input, appended to
  // the words.  False for input that is preprocessed already (then the
  // words name it).
  bool preprocess = true;
  bool debug_info = false;         // -g at some level: a line table
  preprocess_job pp;
};

// Builds the clang command for LINE; options that cannot be mapped are
// reported as errors.  Returns false when one was.
bool map_onto_clang(const vexcomp_command_line &line, const char *argv0,
                    clang_job *job);
