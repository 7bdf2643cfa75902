// Plain-text reporters used until the diagnostic context takes over.  They
// print "PROGNAME: KIND: MESSAGE" and understand the quoting directives that
// the driver's messages use (%< %> %qs %m).
#include "vexel/diagnostic-core.h"
#include "vexel/vexel.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Each reporter turns its message into a printf format, prints it to standard error behind the
// program name and kind, and then returns or ends the process. fatal_error exits with status 1 and
// the two internal error functions with 4, while errors, warnings and notes return to the caller.
// The reporters share one error counter, which error_at_location and count_error raise,
// set_error_count overwrites and errors_seen reads.
static int interim_error_count;

// The result is itself a format for vfprintf, so %% stays doubled and arguments are left for
// later: "no %qs" becomes "no '%s'".
static std::string interim_translate(const char *fmt, int saved_errno) {
  std::string out;
  for (const char *p = fmt; *p; ++p) {
    if (p[0] == '%' && (p[1] == '<' || p[1] == '>')) {
      out += '\'';
      ++p;
    } else if (p[0] == '%' && p[1] == 'q') {
      // The one letter after q is kept as the conversion, so its argument is still taken from the
      // list in order.
      out += "'%";
      out += p[2];
      out += '\'';
      p += 2;
    } else if (p[0] == '%' && p[1] == 'm') {
      out += strerror(saved_errno);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += "%%";
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

static void interim_report(const char *kind, const char *fmt, va_list ap) {
  // Taken before anything else runs, since building the string may change errno and %m must show
  // the caller's value.
  int saved = errno;
  std::string f = interim_translate(fmt, saved);
  fprintf(stderr, "%s: %s", progname ? progname : "vexel", kind);
  vfprintf(stderr, f.c_str(), ap);
  fputc('\n', stderr);
}

void fatal_error(location_t, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  interim_report("fatal error: ", gmsgid, ap);
  va_end(ap);
  fputs("compilation terminated.\n", stderr);
  exit(1);
}

void error_at_location(location_t, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  interim_report("error: ", gmsgid, ap);
  va_end(ap);
  ++interim_error_count;
}

bool warning_at_location(location_t, int, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  interim_report("warning: ", gmsgid, ap);
  va_end(ap);
  return true;
}

void inform_at_location(location_t, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  interim_report("note: ", gmsgid, ap);
  va_end(ap);
}

void internal_error(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  interim_report("internal compiler error: ", gmsgid, ap);
  va_end(ap);
  exit(4);
}

void internal_error_no_backtrace(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  interim_report("internal compiler error: ", gmsgid, ap);
  va_end(ap);
  exit(4);
}

void internal_check_failed(const char *file, int line, const char *function) {
  internal_error("in %s, at %s:%d", function, file, line);
}

int errors_seen() { return interim_error_count; }
void count_error() { ++interim_error_count; }
void set_error_count(int n) { interim_error_count = n; }
