// Reporters through which every user-facing message of the driver goes.
#pragma once

#include <cstdint>

typedef uint32_t location_t;
#define UNKNOWN_LOCATION ((location_t)0)
#define BUILTINS_LOCATION ((location_t)1)

[[noreturn]] void fatal_error(location_t loc, const char *gmsgid, ...);
void error_at_location(location_t loc, const char *gmsgid, ...);
bool warning_at_location(location_t loc, int opt, const char *gmsgid, ...);
void inform_at_location(location_t loc, const char *gmsgid, ...);
[[noreturn]] void internal_error(const char *gmsgid, ...);
[[noreturn]] void internal_error_no_backtrace(const char *gmsgid, ...);
[[noreturn]] void internal_check_failed(const char *file, int line,
                                        const char *function);

// Number of errors reported so far (errors, sorries and werrors).
int errors_seen();
// Counts one more error without a message.
void count_error();
// Sets the error count (the link phase's failure sets it to 1).
void set_error_count(int n);
