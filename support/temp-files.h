// New, uniquely named temporary files in one directory chosen once per
// process from TMPDIR, TMP, TEMP, /tmp and /var/tmp.  Deleting them is the
// business of their users.
#pragma once

// The chosen directory, ending in "/".
const char *choose_temp_dir();

// Creates a new, empty file named DIR PREFIX XXXXXX SUFFIX (PREFIX defaults
// to "cc", SUFFIX to ""), exclusively and with mode 0600, closes it and
// returns its name in a new block.  A file that cannot be created ends the
// program with a message naming the directory and the reason.
char *create_temp_file_prefixed(const char *prefix, const char *suffix);
char *create_temp_file(const char *suffix);
