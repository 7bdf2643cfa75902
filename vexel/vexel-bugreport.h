// -freport-bug: when the C-family compiler proper ends with an internal
// error, the driver runs the same command again to see whether the crash is
// reproducible and, when it is, stores a self-contained report (the error
// output and the command line as comments, then the preprocessed source) in
// a new temporary file that it names to the user.
#pragma once

// ARGV: the crashed command's words, ended by a null pointer.
void generate_bug_repro(const char *const *argv);

// Runs ARGV alone with its standard output to OUT and its standard error to
// ERR (appended to with APPEND, else truncated); with WRITE_CONFIGURATION
// the build configuration block goes to ERR first.  1 when the command
// exited with 0, 2 when it exited with 4, 0 otherwise.
int run_repro_attempt(const char *const *argv, const char *out,
                      const char *err, bool write_configuration, bool append);

// Whether the two files can be read and hold the same bytes.
bool files_have_same_contents(const char *a, const char *b);

// Writes SOURCE into DESTINATION (truncated) with "// " at the start of
// every line.
void prefix_file_lines_as_comments(const char *source,
                                   const char *destination);
