// Permission mode strings: "755", "u=rwx,go+rx" and the like, compiled once
// and applied to file or directory modes.
#pragma once

#include <sys/types.h>

// One compiled change; a list ends with an entry whose flag is
// MODE_CHANGE_END.
struct mode_change {
  char op;          // '=', '+' or '-'
  char flag;        // one of the MODE_CHANGE_* values below
  mode_t affected;  // bits of the named classes; 0 when no class was named
  mode_t value;     // permission bits of the change
  mode_t mentioned; // bits the change names explicitly
};

enum {
  MODE_CHANGE_END = 0,
  MODE_CHANGE_ORDINARY = 1,  // plain bits
  MODE_CHANGE_X_IF_ANY = 2,  // X: execute if some execute bit is set or a directory
  MODE_CHANGE_COPY = 3,      // copy the bits of an existing class (u, g, o)
};

// Compiles TEXT; null when it is not a valid mode.  The list is one block
// that the caller releases with free().
mode_change *compile_mode_change(const char *text);

// One "=" change that sets every bit to FILE's mode; null when stat fails.
mode_change *mode_change_from_reference(const char *file);

// Applies CHANGES to OLD_MODE.  When MODE_BITS is not null it receives the
// permission bits that the changes set or cleared.
mode_t apply_mode_change(mode_t old_mode, bool is_directory, mode_t umask_value,
                         const mode_change *changes, mode_t *mode_bits);

// Writes the type letter, nine permission letters, a space and a terminator
// (12 bytes) into OUT.
void format_mode_letters(mode_t mode, char *out);

struct stat;
void format_file_mode_letters(const struct stat *st, char *out);
