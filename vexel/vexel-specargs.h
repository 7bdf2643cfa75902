// The driver's side of the spec engine's temporary files and commands: new
// temporary files for %g, %u, %U, %j, %m, %| and for response files, and
// the hook that runs each finished command list.
#pragma once

// A new, empty temporary file ending in SUFFIX, created exclusively in the
// temporary directory; the name is a new malloc'ed string.  The name is
// also remembered as the base that process pipelines name their files from.
char *make_driver_temp_file(const char *suffix);

// The name of the last temporary file made by make_driver_temp_file, or
// null before the first.
const char *last_temp_file_name();

// Hands the spec engine the temporary-file maker and the command runner.
void install_command_runner();
