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

// Before a link that is not compile-only: the "linkgather" linker spec
// becomes "ld" when no linkgather program is installed, the plug-in file
// (with blanks and tabs escaped) becomes the linker_plugin_file spec unless
// -fno-use-linker-plugin is in force (a missing plug-in is fatal), and
// ARGV0 becomes the lto_vexel spec.
void prepare_link_programs(const char *argv0);

// Hands the spec engine the temporary-file maker and the command runner.
void install_command_runner();
