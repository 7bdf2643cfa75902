// Joining lists of strings.  Every list ends with a null pointer.
#pragma once

#include <cstddef>

#define CONCAT_SENTINEL __attribute__((sentinel))

// Sum of the lengths of the strings.
size_t concat_length(const char *first, ...) CONCAT_SENTINEL;
// Copies the strings back to back into DST with a NUL; returns DST.  The
// buffer must hold concat_length + 1 bytes.
char *concat_copy(char *dst, const char *first, ...) CONCAT_SENTINEL;

// Caller-supplied buffer that concat_copy_static fills.
extern char *concat_static_buffer;
char *concat_copy_static(const char *first, ...) CONCAT_SENTINEL;

// New block holding the concatenation (never null).
char *concat_strings(const char *first, ...) CONCAT_SENTINEL;
// The same; OLD (which may be one of the parts) is freed after the copy.
char *concat_strings_replace(char *old, const char *first, ...) CONCAT_SENTINEL;
