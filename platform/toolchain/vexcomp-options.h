// The command line of vexcomp, read with the option machinery of the
// collection: argument files, decoding under the C front end's language
// mask, the common and target handlers, the optimisation-level defaults and
// option finishing, and the help and version requests.
#pragma once

#include "vexel/opts.h"

// The C front end: its number in the language list and its language bit.
#define VEXCOMP_LANGUAGE 3
#define VEXCOMP_LANG_MASK (1u << VEXCOMP_LANGUAGE)

struct vexcomp_command_line {
  decoded_option *options = nullptr;  // [0] is the program name
  unsigned count = 0;
  // The run ends after reading its options (help or version was asked
  // for, or an option was in error); status is its exit status.
  bool finished = false;
  int status = 0;

  vexcomp_command_line() = default;
  vexcomp_command_line(const vexcomp_command_line &) = delete;
  vexcomp_command_line &operator=(const vexcomp_command_line &) = delete;
  ~vexcomp_command_line();
};

// Reads ARGC/ARGV into LINE and global_options; every problem is reported
// through the diagnostics as "vexcomp: error: ...".
void read_vexcomp_command_line(int argc, char **argv,
                               vexcomp_command_line *line);
