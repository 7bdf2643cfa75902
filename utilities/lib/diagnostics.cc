/*
 * Writes the utilities' diagnostics, settles the program name they start with, prints version text
 * and closes the standard streams at exit. The report functions flush standard output, print a
 * prefix and end in finish_error_report, which prints the message, counts it and may call exit.
 * The formatted variants first build the whole text and then pass it on as a plain string. The
 * close handlers report failures through the same path, but with status 0, and then leave with
 * _exit. Settings and counters are plain globals without locking, and init_program_name has to run
 * before get_program_name returns anything but null.
 */
#include "diagnostics.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "alloc.h"
#include "format.h"
#include "platform.h"
#include "quote.h"
#include "translation.h"

int exit_failure_status = 1;
unsigned int error_message_count = 0;
void (*error_print_progname)() = nullptr;
int error_one_per_line = 0;

namespace {

const char *program_name = nullptr;

// Settings of the at-exit handlers; their setters are the only writers.
const char *close_stdout_file_name = nullptr;
bool close_stdout_ignore_epipe = false;
const char *close_stdin_file_name = nullptr;

// Addresses named in the bug-report text.
const char bug_report_address[] = "bugs@pelmora.org";
const char package_home_page[] = "https://pelmora.org/tamsel/";
const char general_help_page[] = "https://pelmora.org/help/";

// Flushing first keeps earlier standard output ahead of the error text when both go to the same
// place. F_GETFL fails on a closed descriptor 1, and the flush is then skipped.
void flush_stdout_if_open() {
  if (fcntl(1, F_GETFL) >= 0)
    fflush(stdout);
}

void print_program_name() {
  if (error_print_progname)
    error_print_progname();
  else
    stream_printf(stderr, "%s: ", get_program_short_name());
}

// strerror_r comes in two shapes; take the text from either.
[[maybe_unused]] const char *strerror_text(int result, const char *buffer) {
  // This overload serves the strerror_r that returns an int and fills the buffer; a non-zero
  // result becomes null, which makes the caller use its fallback text.
  return result == 0 ? buffer : nullptr;
}
// This overload serves the strerror_r that returns the text itself, which need not lie in the
// caller's buffer, so the buffer is ignored.
[[maybe_unused]] const char *strerror_text(const char *result, const char *) {
  return result;
}

// Whether STREAM holds input read ahead from its descriptor.
bool input_pending(FILE *stream) {
  // A stream that is not being read has no read-ahead, so the buffer check below applies only to
  // reading streams.
  if (!__freading(stream))
    return false;
#if defined __GLIBC__
  return stream->_IO_read_end > stream->_IO_read_ptr;
#else
  return __freadahead(stream) > 0;
#endif
}

}  // namespace

void print_errno_suffix(int errnum) {
  char buffer[1024];
  buffer[0] = '\0';
  // The return type of the platform's strerror_r selects the strerror_text overload at compile
  // time. The buffer starts out empty, so text that was never filled in is caught by the check
  // below.
  const char *text = strerror_text(strerror_r(errnum, buffer, sizeof buffer),
                                   buffer);
  if (!text || !*text)
    text = _("Unknown system error");
  stream_printf(stderr, ": %s", text);
}

// Shared tail of the report functions, called once the prefix is out. With a non-zero status it
// does not return: exit runs the registered at-exit handlers, so pending standard output is still
// handled by them.
void finish_error_report(int status, int errnum, const char *format,
                         va_list args) {
  format_to_stream(stderr, format, args);
  ++error_message_count;
  if (errnum)
    print_errno_suffix(errnum);
  putc('\n', stderr);
  fflush(stderr);
  if (status)
    exit(status);
}

// ERRNUM is taken by value, so the flush and the prefix may change errno without altering the
// reported error.
void report_error(int status, int errnum, const char *format, ...) {
  flush_stdout_if_open();
  print_program_name();
  va_list ap;
  va_start(ap, format);
  finish_error_report(status, errnum, format, ap);
  va_end(ap);
}

namespace {

void report_error_at_line_v(int status, int errnum, const char *file,
                            unsigned int line, const char *format,
                            va_list args) {
  // Only the last reported place is remembered, and only while error_one_per_line is set. The file
  // name is kept as a pointer, so it must stay valid until the next call.
  static const char *last_file = nullptr;
  static unsigned int last_line = 0;
  if (error_one_per_line) {
    // With the option on, x:3, x:3, x:4, x:3 reports the first, third and fourth. A dropped repeat
    // is not counted and does not exit, even with a non-zero status. A null file never matches.
    if (last_line == line && file && last_file &&
        (last_file == file || strcmp(last_file, file) == 0))
      return;
    last_file = file;
    last_line = line;
  }
  flush_stdout_if_open();
  // No space follows the name here, unlike print_program_name, so the prefix reads "prog:file:12:
  // " with a file and "prog: " without one.
  if (error_print_progname)
    error_print_progname();
  else
    stream_printf(stderr, "%s:", get_program_short_name());
  if (file)
    stream_printf(stderr, "%s:%u: ", file, line);
  else
    stream_printf(stderr, " ");
  finish_error_report(status, errnum, format, args);
}

}  // namespace

void report_error_at_line(int status, int errnum, const char *file,
                          unsigned int line, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  report_error_at_line_v(status, errnum, file, line, format, ap);
  va_end(ap);
}

// Formats the arguments into a string first, because report_error takes variable arguments and not
// a va_list.
void report_error_formatted(int status, int errnum, const char *format,
                            va_list args) {
  int saved = errno;
  char *text = format_string_or_die(format, args);
  if (!text) {
    report_error(0, errno, "unable to display error message");
    abort();
  }
  // Formatting may have changed errno; the caller's value is put back before reporting goes on.
  errno = saved;
  // The text goes through "%s" so that a percent sign in it is not read as a conversion. With a
  // non-zero status this call exits and the free below is not reached.
  report_error(status, errnum, "%s", text);
  free(text);
}

void report_error_at_line_formatted(int status, int errnum, const char *file,
                                    unsigned int line, const char *format,
                                    va_list args) {
  char *text = format_string_or_die(format, args);
  if (!text) {
    report_error(0, errno, "unable to display error message");
    abort();
  }
  report_error_at_line(status, errnum, file, line, "%s", text);
  free(text);
}

// Keeps pointers into argv0 and copies nothing, so the string must live as long as the program.
// "/usr/bin/tool" gives the full path as program name and "tool" as short name.
void init_program_name(const char *argv0) {
  if (!argv0) {
    fputs("A NULL argv[0] was passed through an exec system call.\n", stderr);
    abort();
  }
  const char *slash = strrchr(argv0, '/');
  const char *base = slash ? slash + 1 : argv0;
  // "/src/.libs/lt-tool" has base "lt-tool" preceded by "/.libs/", so both names become "tool".
  // The length test keeps base - 7 inside the string; ".libs/tool" has only 6 characters before
  // its base and is left as it is.
  if (base - argv0 >= 7 && strncmp(base - 7, "/.libs/", 7) == 0) {
    argv0 = base;
    if (strncmp(base, "lt-", 3) == 0) {
      argv0 = base + 3;
      base = argv0;
    }
  }
  program_name = argv0;
  program_invocation_name = const_cast<char *>(argv0);
  program_invocation_short_name = const_cast<char *>(base);
}

const char *get_program_name() { return program_name; }

const char *get_program_short_name() { return program_invocation_short_name; }

const char *translated_person_name(const char *name, const char *utf8_name) {
  const char *translation = _(name);
  // gettext returns its own argument when there is no translation, so comparing pointers is enough
  // to tell.
  if (translation != name)
    return translation;
  if (ascii_casecmp(locale_charset_name(), "UTF-8") == 0)
    return utf8_name;
  return name;
}

void print_version_array(FILE *stream, const char *program,
                         const char *package, const char *version,
                         const char *const *authors, size_t count) {
  if (program)
    stream_printf(stream, "%s (%s) %s\n", program, package, version);
  else
    stream_printf(stream, "%s %s\n", package, version);
  stream_printf(stream, _("Packaged by %s\n"), "Pelmora");
  stream_printf(stream, "%s\n",
                _("Copyright (C) 2026 the Olvat tamsel authors."));
  stream_printf(stream, "\n%s\n",
                _("This is free software: you are free to change and "
                  "redistribute it.\nThere is NO WARRANTY, to the extent "
                  "permitted by law."));
  stream_printf(stream, "\n");
  const char *a[10];
  // Reads at most the first ten entries and never past count, so the array needs no terminator
  // here. Unused slots are null.
  for (size_t i = 0; i < 10; ++i)
    a[i] = i < count ? authors[i] : nullptr;
  // Each count has a whole sentence of its own as one translatable string, so a translation can
  // arrange the names and conjunctions freely.
  switch (count) {
  case 0:
    break;
  case 1:
    stream_printf(stream, _("Written by %s.\n"), a[0]);
    break;
  case 2:
    stream_printf(stream, _("Written by %s and %s.\n"), a[0], a[1]);
    break;
  case 3:
    stream_printf(stream, _("Written by %s, %s, and %s.\n"), a[0], a[1], a[2]);
    break;
  case 4:
    stream_printf(stream, _("Written by %s, %s, %s,\nand %s.\n"), a[0], a[1],
                  a[2], a[3]);
    break;
  case 5:
    stream_printf(stream, _("Written by %s, %s, %s,\n%s, and %s.\n"), a[0],
                  a[1], a[2], a[3], a[4]);
    break;
  case 6:
    stream_printf(stream, _("Written by %s, %s, %s,\n%s, %s, and %s.\n"),
                  a[0], a[1], a[2], a[3], a[4], a[5]);
    break;
  case 7:
    stream_printf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, and %s.\n"),
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    break;
  case 8:
    stream_printf(stream,
                  _("Written by %s, %s, %s,\n%s, %s, %s, %s,\nand %s.\n"),
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    break;
  case 9:
    stream_printf(stream,
                  _("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, and %s.\n"),
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    break;
  // Ten or more authors: nine names are printed and the rest become "others".
  default:
    stream_printf(stream,
                  _("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, %s, and "
                    "others.\n"),
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    break;
  }
}

void print_version_null_terminated(FILE *stream, const char *program,
                                   const char *package, const char *version,
                                   const char *const *authors) {
  size_t count = 0;
  // The list must end in a null pointer, as nothing else stops this count.
  while (authors[count])
    ++count;
  print_version_array(stream, program, package, version, authors, count);
}

void print_version(FILE *stream, const char *program, const char *package,
                   const char *version, ...) {
  const char *authors[10];
  size_t count = 0;
  va_list ap;
  va_start(ap, version);
  // Stops at the null or after ten names, which keeps the array in bounds. A caller passing fewer
  // than ten names must end them with a null pointer.
  for (; count < 10; ++count) {
    authors[count] = va_arg(ap, const char *);
    if (!authors[count])
      break;
  }
  va_end(ap);
  print_version_array(stream, program, package, version, authors, count);
}

void print_bug_report_help() {
  stream_printf(stdout, "\n");
  stream_printf(stdout, _("Report bugs to: %s\n"), bug_report_address);
  stream_printf(stdout, _("Report %s bugs to: %s\n"), "Pelmora",
                bug_report_address);
  stream_printf(stdout, _("%s home page: <%s>\n"), "Olvat tamsel",
                package_home_page);
  stream_printf(stdout, _("General help using Olvat software: <%s>\n"),
                general_help_page);
}

// Only the pointer is stored, so the name must remain valid until the handlers run at exit.
void set_close_stdout_file_name(const char *file) { close_stdout_file_name = file; }
void set_close_stdout_ignore_epipe(bool ignore) { close_stdout_ignore_epipe = ignore; }
void set_close_stdin_file_name(const char *file) { close_stdin_file_name = file; }

void close_stdout_at_exit() {
  // Buffered output may reach the device only at this close, so a full disk can first show up
  // here. A broken pipe passes silently if the caller asked for that.
  if (close_stream_checked(stdout) != 0 &&
      !(close_stdout_ignore_epipe && errno == EPIPE)) {
    const char *message = _("write error");
    if (close_stdout_file_name)
      report_error(0, errno, "%s: %s", quote_colon(close_stdout_file_name),
                   message);
    else
      report_error(0, errno, "%s", message);
    // _exit sets the failure status without entering exit again, which is undefined from inside an
    // at-exit handler.
    _exit(exit_failure_status);
  }
  // Standard error is closed last so that the report above can still be written. If this close
  // fails there is nowhere left to say so, and only the status tells.
  if (close_stream_checked(stderr) != 0)
    _exit(exit_failure_status);
}

// Also closes standard output and standard error on both paths, so registering this handler covers
// all three streams.
void close_stdin_at_exit() {
  bool fail = false;
  // Unread buffered input is given back to the descriptor's position, so
  // that a process sharing it continues where this one stopped.
  if (input_pending(stdin) && lseek(fileno(stdin), 0, SEEK_CUR) != -1 &&
      fflush(stdin) != 0)
    fail = true;
  if (close_stream_checked(stdin) != 0)
    fail = true;
  if (fail) {
    const char *message = _("error closing file");
    if (close_stdin_file_name)
      report_error(0, errno, "%s: %s", quote_colon(close_stdin_file_name),
                   message);
    else
      report_error(0, errno, "%s", message);
    // _exit flushes no stdio buffers, so standard output has to be closed first. That call may
    // itself end the process if the output fails too.
    close_stdout_at_exit();
    _exit(exit_failure_status);
  }
  close_stdout_at_exit();
}
