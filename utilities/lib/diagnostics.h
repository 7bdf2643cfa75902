// The utilities' error reporter, program name, version text and the
// at-exit close of the standard streams.
#pragma once

#include <stdarg.h>
#include <stdio.h>

// Exit status of the shared diagnostics and at-exit checks on failure:
// 1 by default; test sets 2 at start-up.
extern int exit_failure_status;

// Reports counted so far.
extern unsigned int error_message_count;
// When set, called instead of printing the program name.
extern void (*error_print_progname)();
// When non-zero, report_error_at_line drops a repeat for the same line.
extern int error_one_per_line;

// Writes "NAME: " and the message (plus ": " and the system's text for a
// non-zero ERRNUM) on standard error; exits with STATUS when non-zero.
void report_error(int status, int errnum, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void finish_error_report(int status, int errnum, const char *format,
                         va_list args);
void print_errno_suffix(int errnum);
void report_error_at_line(int status, int errnum, const char *file,
                          unsigned int line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
void report_error_formatted(int status, int errnum, const char *format,
                            va_list args);
void report_error_at_line_formatted(int status, int errnum, const char *file,
                                    unsigned int line, const char *format,
                                    va_list args);

// Program name from argv[0] (".libs/lt-" wrappers stripped).
void init_program_name(const char *argv0);
const char *get_program_name();
const char *get_program_short_name();

const char *translated_person_name(const char *name, const char *utf8_name);

// "PROGRAM (PACKAGE) VERSION", packager, notice, licence and the authors
// (a null-terminated list of up to ten names).
void print_version(FILE *stream, const char *program, const char *package,
                   const char *version, ...);
void print_version_array(FILE *stream, const char *program,
                         const char *package, const char *version,
                         const char *const *authors, size_t count);
void print_version_null_terminated(FILE *stream, const char *program,
                                   const char *package, const char *version,
                                   const char *const *authors);
void print_bug_report_help();

// At-exit handlers (register with atexit).
void close_stdout_at_exit();
void close_stdin_at_exit();
void set_close_stdout_file_name(const char *file);
void set_close_stdout_ignore_epipe(bool ignore);
void set_close_stdin_file_name(const char *file);
