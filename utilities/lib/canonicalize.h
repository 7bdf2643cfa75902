// Absolute file names without ".", ".." or symbolic links, and the
// working directory.
#pragma once

#include <stddef.h>

enum {
  CAN_EXISTING = 0,      // every component must exist
  CAN_ALL_BUT_LAST = 1,  // all but the last must exist
  CAN_MISSING = 2,       // no component needs to exist
  CAN_MODE_MASK = 3,
  CAN_NOLINKS = 4,       // symbolic links are not resolved
};

// A new string, or null with errno.
char *canonicalize_name(const char *name, int mode);
char *canonicalize_existing(const char *name);

// The working directory into BUFFER (SIZE bytes), or, without a buffer,
// into a new one of SIZE bytes (4096 when 0).  Null with errno.
char *read_working_directory(char *buffer, size_t size);

// A growable buffer that starts in its own 1024 bytes.
struct scratch_buffer {
  void *data;
  size_t length;
  union {
    long double align;
    char bytes[1024];
  } space;
};
void scratch_init(scratch_buffer *buffer);
void scratch_free(scratch_buffer *buffer);
// Double the length; false (and back to the inline bytes) on failure.
bool scratch_grow(scratch_buffer *buffer);
bool scratch_grow_keep(scratch_buffer *buffer);

// The first BYTE in TEXT (the terminator when BYTE is 0), or null.
const char *find_byte(const char *text, int byte);
