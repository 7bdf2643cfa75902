// Reporters through which every user-facing message of the driver goes.
// Formats use the diagnostics' own directives ("%<" "%>" "%qs" "%m" ...);
// user data always enters as an argument.
#pragma once

#include "libvexelpre/line-map.h"

#include <cstdarg>
#include <cstdint>

struct diagnostic_tags;

// Where users report faults: a setting of the build.
#ifndef VEXEL_BUG_REPORT_URL
#define VEXEL_BUG_REPORT_URL "<https://bugs.pelmora.org/>"
#endif

[[noreturn]] void fatal_error(location_t loc, const char *gmsgid, ...);
void error_at_location(location_t loc, const char *gmsgid, ...);
bool warning_at_location(location_t loc, int opt, const char *gmsgid, ...);
void inform_at_location(location_t loc, const char *gmsgid, ...);
[[noreturn]] void internal_error(const char *gmsgid, ...);
[[noreturn]] void internal_error_no_backtrace(const char *gmsgid, ...);
[[noreturn]] void internal_check_failed(const char *file, int line,
                                        const char *function);

// Reporters of any kind (a diagnostic_kind value); true when emitted.
bool issue_diagnostic(annotated_location *loc, int opt, int kind,
                      const char *gmsgid, ...);
bool issue_diagnostic_at_location(location_t loc, int opt, int kind,
                                  const char *gmsgid, ...);
bool issue_diagnostic_valist_at_location(location_t loc, int opt, int kind,
                                         const char *gmsgid, va_list *ap);

void inform(annotated_location *loc, const char *gmsgid, ...);
void inform_n_at_location(location_t loc, uint64_t n, const char *singular,
                          const char *plural, ...);
bool warning_at(annotated_location *loc, int opt, const char *gmsgid, ...);
bool warning_meta(annotated_location *loc, const diagnostic_tags &tags,
                  int opt, const char *gmsgid, ...);
bool warning_at_input_location(int opt, const char *gmsgid, ...);
bool warning_n(annotated_location *loc, int opt, uint64_t n,
               const char *singular, const char *plural, ...);
bool warning_n_at_location(location_t loc, int opt, uint64_t n,
                           const char *singular, const char *plural, ...);
bool pedwarn(annotated_location *loc, int opt, const char *gmsgid, ...);
bool pedwarn_at_location(location_t loc, int opt, const char *gmsgid, ...);
bool permerror(annotated_location *loc, const char *gmsgid, ...);
bool permerror_at_location(location_t loc, const char *gmsgid, ...);
void error_at(annotated_location *loc, const char *gmsgid, ...);
void error_at_input_location(const char *gmsgid, ...);
void error_n_at_location(location_t loc, uint64_t n, const char *singular,
                         const char *plural, ...);
void sorry_at_location(location_t loc, const char *gmsgid, ...);
void sorry_at_input_location(const char *gmsgid, ...);

// Prints a message without location, kind or counting.
void verbatim_message(const char *gmsgid, ...);
// A new string formatted with printf directives.
char *diagnostic_format_string(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// Number of errors reported so far (errors, sorries and warnings that
// -Werror turned into errors).
int errors_seen();
// Counts one more error without a message.
void count_error();
// Sets the error count (the link phase's failure sets it to 1).
void set_error_count(int n);
