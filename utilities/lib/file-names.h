// File-name pieces, symbolic-link text and whole-directory reading.
#pragma once

#include <dirent.h>
#include <stddef.h>

// Start of the last component of NAME (leading slashes skipped; trailing
// slashes stay with the component).  For "/" the empty end of the name.
char *last_name_component(const char *name);

// Length of NAME without trailing slashes, keeping at least one character
// of a non-empty name.
size_t trailing_slash_trimmed_length(const char *name);

// Length of the directory part of NAME, without the last component and
// the slashes before it; an absolute name keeps its leading slash.
size_t directory_part_length(const char *name);

// Newly allocated directory part of NAME, "." when there is none.
char *directory_part(const char *name);        // null on exhaustion
char *directory_part_or_die(const char *name);

// DIRECTORY and NAME joined with one slash.  *NAME_START (when not null)
// receives the position of NAME inside the result.
char *join_file_names(const char *directory, const char *name,
                      char **name_start);       // null on exhaustion
char *join_file_names_or_die(const char *directory, const char *name,
                             char **name_start);

// Whether the two names denote the same directory entry: the same last
// component in the same directory.  A directory that cannot be examined
// ends the program.
bool same_directory_entry(int dirfd1, const char *name1, int dirfd2,
                          const char *name2);
bool same_name(const char *name1, const char *name2);

// The text of the symbolic link NAME in a new string; SIZE_HINT is the
// expected length (the link's st_size) or 0.
char *read_link_text(const char *name, size_t size_hint);
char *read_link_text_at(int dirfd, const char *name, size_t size_hint);

enum directory_order {
  DIRECTORY_ORDER_NONE = 0,
  DIRECTORY_ORDER_NAME = 1,
  DIRECTORY_ORDER_INODE = 2,
};

// Every entry name but "." and "..", each terminated, followed by one more
// terminator.  Null with errno on failure.
char *read_directory_names(DIR *stream, directory_order order);
char *read_directory(const char *name, directory_order order);
