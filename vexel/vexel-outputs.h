// Names of the auxiliary outputs: the dump directory, the dump base name and
// extension, and the output base name, settled once at the end of
// command-line processing and adjusted once for the link step.
#pragma once

#include <cstddef>

struct dump_names {
  char *dumpdir = nullptr;      // D
  size_t dumpdir_length = 0;    // L_D
  char *dumpbase = nullptr;     // B
  char *dumpbase_ext = nullptr; // X
  char *outbase = nullptr;      // OB
  size_t outbase_length = 0;
  bool trailing_dash_added = false;
};

extern dump_names dumps;

// Applies the rules to the command line's -o, -dumpdir, -dumpbase,
// -dumpbase-ext and -save-temps= values and publishes the result to the
// spec engine.
void settle_output_names();
// The link step's form of the names.
void adjust_dump_names_for_link();
