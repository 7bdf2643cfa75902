// Spec files: named specs, the link command and compiler-table rows read
// from text files, with the %include, %include_noerr and %rename commands.
#pragma once

// Reads and applies one spec file; every problem is fatal.  A main file (the
// installation's own) takes no commands; a user file marks the specs it
// defines as user-defined.
void read_spec_file(const char *filename, bool main_file, bool user_file);

// First position at or after `p` that is not blank space between the items
// of a spec file (blanks, tabs, newlines and "#" comment lines); the scan
// stops on the second of two empty lines in a row.
const char *skip_spec_file_blanks(const char *p);
