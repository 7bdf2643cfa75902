// Text to unsigned maximum-width integer, with optional multiplier
// suffixes such as k (1024) or kB (1000).
#pragma once

#include <stdint.h>

enum strtol_result {
  STRTOL_OK = 0,
  STRTOL_OVERFLOW = 1,           // value saturated to the maximum
  STRTOL_INVALID_SUFFIX = 2,     // junk after the number; value stored
  STRTOL_INVALID_SUFFIX_OVERFLOW = 3,
  STRTOL_INVALID = 4,            // nothing stored
};

// Converts TEXT in BASE (0 to 36; 0 accepts 0x hexadecimal and 0 octal).
// ACCEPTED lists the suffix letters the caller allows (null: no suffixes
// looked at; a '0' in it allows the decimal forms kB/kD next to KiB).
// END, when not null, receives where the parse stopped.
strtol_result xstrtoumax(const char *text, char **end, int base,
                         uintmax_t *value, const char *accepted);
