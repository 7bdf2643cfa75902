// Helpers on file names and on the process: base names, canonical names,
// comparison and hashing of file names, relocation of a configured
// installation prefix to where the program really lies, stdio streams with
// caller-side locking, the working directory, descriptor checks and the
// stack limit.  "/" is the only directory separator except where noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The part of PATH after its last "/" (the whole path when it has none).
const char *base_name(const char *path);
const char *base_name_posix(const char *path);
// The same, also after "\\", and after a leading drive letter and ":".
const char *base_name_dos(const char *path);

// New string: the link-free absolute form of NAME, or a copy of NAME when
// that cannot be computed; null only when out of memory.
char *canonical_path(const char *name);

int file_name_compare(const char *a, const char *b);
int file_name_compare_n(const char *a, const char *b, size_t n);
int file_name_equal(const char *a, const char *b);
int canonical_file_name_equal(const char *a, const char *b);
// Hash that takes "\\" as "/" and ignores ASCII case.
uint32_t file_name_hash(const char *name);

// New null-terminated vector of PATH's components, each with the separators
// that end it ("/usr//bin/x" gives "/", "usr//", "bin/", "x"); *COUNT gets
// their number.  Null for an empty path or when memory runs out.  Free with
// free_path_components.
char **split_path_components(const char *path, int *count);
void free_path_components(char **components);

// The configured PREFIX moved to where PROGRAM really lies, given that it
// was configured to run from BIN_DIR; null when nothing needs moving or it
// cannot be worked out.  The first form resolves symbolic links in the
// program's path, the second keeps them.
char *relocate_prefix(const char *program, const char *bin_dir, const char *prefix);
char *relocate_prefix_keep_links(const char *program, const char *bin_dir,
                                 const char *prefix);

// Caller-side locking for stdio streams.
void set_stream_unlocked(FILE *stream);
void set_standard_streams_unlocked();
FILE *open_stream_unlocked(const char *path, const char *mode);
FILE *open_fd_stream_unlocked(int fd, const char *mode);
FILE *reopen_stream_unlocked(const char *path, const char *mode, FILE *stream);

// The working directory, computed once per process ($PWD when it names the
// same directory); null with errno set on failure.
const char *cached_working_dir();

// 1 when FD is an open descriptor.
int fd_is_valid(int fd);

// Raises the soft stack limit towards SIZE bytes, as far as the hard limit
// allows; failures are ignored.
void raise_stack_limit(size_t size);
