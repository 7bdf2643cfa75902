// The preprocessing half of vexcomp: our preprocessor engine set up from
// the decoded command line, run over the one input, and its text written
// for the user (-E) or for clang, which then only translates.
#pragma once

#include "platform/toolchain/vexcomp-options.h"

#include <cstdio>
#include <string>
#include <vector>

struct preprocess_job {
  std::string input;             // "-" reads standard input
  std::string output;            // the text's file; empty: standard output
  FILE *stream = nullptr;        // when set, the text goes here instead
  bool assembler = false;        // -lang-asm: assembler source (.S)
  bool text_wanted = true;       // false: only dependencies (-M, -MM)
  bool for_compile = false;      // the text goes to clang, not to the user
  bool preprocessed = false;     // the input is preprocessed text already
  std::string sysroot;           // the root of the default include chain
  std::string dumpbase, dumpbase_ext;
  // Target words that change clang's predefined macros (-march=, -mcpu=,
  // -mfpu=, ...), as vexcomp passes them to clang.
  std::vector<std::string> target_words;
  bool thumb = true;
};

// The language standard of a "-std=" word: our preprocessor's language
// code and clang's spelling of the same dialect.
struct language_standard {
  const char *name;  // after "-std="
  int lang;
  const char *clang_name;
};
const language_standard *find_language_standard(const char *name);

// Runs the preprocessor as LINE asks; returns the exit status (1 after an
// error).
int run_preprocessor(const vexcomp_command_line &line,
                     const preprocess_job &job);

// Frees the engine; after the diagnostics are finished.
void finish_preprocessor();

// Where the installed data files sit: beside this program.
std::string vexcomp_data_file(const char *name);
