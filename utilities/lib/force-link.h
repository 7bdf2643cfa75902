// Link creation that replaces an existing name atomically through a
// temporary name, and the generator of unique temporary names.
#pragma once

#include <stddef.h>

// 0 made, -1 made by replacing an existing name, > 0 the errno.  FIRST is
// the result of a direct attempt already made, or -1 for none yet.
int force_link_at(int source_dirfd, const char *source, int destination_dirfd,
                  const char *destination, int flags, bool replace, int first);
int force_symlink_at(const char *text, int destination_dirfd,
                     const char *destination, bool replace, int first);

// Replaces the X_COUNT characters before the last SUFFIX_LENGTH of
// TEMPLATE with uniformly drawn letters and digits until TRY (name,
// ARGUMENT) gives a result >= 0, which is returned; -1 with errno on
// another error or when every attempt found the name taken (EEXIST).
int make_temporary_name(char *name_template, size_t suffix_length,
                        void *argument, int (*try_name)(char *, void *),
                        size_t x_count);

// The fixed variants: create a file (ARGUMENT points to the open flags), a
// directory, or only find a name no file has.
enum { TEMPORARY_FILE = 0, TEMPORARY_DIRECTORY = 1, TEMPORARY_NOCREATE = 2 };
int make_temporary(char *name_template, size_t suffix_length, int flags,
                   int kind);
