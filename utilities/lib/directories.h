// Creating chains of directories one component at a time, with the start
// directory saved and restored between operands, and descriptor-safe opens.
#pragma once

#include <sys/stat.h>
#include <stddef.h>
#include <sys/types.h>

struct saved_working_directory {
  enum {
    INITIAL_STATE,
    FD_STATE,
    FD_POST_CHDIR_STATE,
    FORKING_STATE,
    ERROR_STATE,
    FINAL_STATE
  } state;
  union {
    int fd;
    int errnum;
    pid_t child;
  } val;
};

enum {
  SAVEWD_CHDIR_NOFOLLOW = 1,  // do not follow a final symbolic link
  SAVEWD_CHDIR_SKIP_CHDIR = 2 // only open the directory
};

void savewd_init(saved_working_directory *wd);
int savewd_errno(const saved_working_directory *wd);
// 0, -1, or -2 in the parent after a child was started to do the work.
// OPEN_RESULT, when not null, receives the descriptor and the errno.
int savewd_chdir(saved_working_directory *wd, const char *dir, int options,
                 int open_result[2]);
int savewd_restore(saved_working_directory *wd, int status);
void savewd_finish(saved_working_directory *wd);

// Calls ACT(name, wd, argument) for every name, restoring the start
// directory before each relative one.  Returns the greatest status.
int process_operands_with_savewd(int n, char **names,
                                 int (*act)(char *, saved_working_directory *,
                                            void *),
                                 void *argument);

// Makes (with MAKE_DIRECTORY) and enters each ancestor of FILE.  Returns
// the offset of the last component, -1 with errno, or -2 in the parent of
// a working child.
ptrdiff_t make_ancestor_directories(char *file, saved_working_directory *wd,
                                    int (*make_directory)(const char *,
                                                          const char *,
                                                          void *),
                                    void *argument);

// Makes DIR (and its ancestors when MAKE_ANCESTOR is given) and gives it
// owner, group and MODE within MODE_BITS.  Reports its own failures.
bool make_directory_with_parents(char *dir, saved_working_directory *wd,
                                 int (*make_ancestor)(const char *,
                                                      const char *, void *),
                                 void *argument, mode_t mode,
                                 void (*announce)(const char *, void *),
                                 mode_t mode_bits, uid_t owner, gid_t group,
                                 bool preserve_existing);

// A descriptor of the directory NAME, AT_FDCWD for names made only of dots
// and slashes that start with a dot, or -1 with errno.
int open_target_directory(const char *name, struct stat *st);

// Opens that never hand back descriptors 0, 1 or 2.
int move_fd_above_stdio(int fd);
int open_safer(const char *name, int flags, mode_t mode = 0);
int openat_safer(int dirfd, const char *name, int flags, mode_t mode = 0);
