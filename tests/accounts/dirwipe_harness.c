/* Test program linking dirwipe.o.  Usage:
 *   dirwipe-harness [--spare-fds N] [--uid ID] PATH REMOVE_ROOT(0|1)
 * --spare-fds lowers the descriptor limit during the call so that only N
 * descriptors are free, --uid drops to that user and group first, and
 * --move-before-reopen FROM TO renames FROM to TO just before the walk first
 * opens a ".." (as another process might at that moment).  Prints "result=0" or "result=-1 errno=NAME". */
#define _GNU_SOURCE
#include "acct-objects.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <grp.h>
#include <stdarg.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char *move_from, *move_to;

/* The walk's openat: renames as asked before the first ".." is opened. */
int openat(int dirfd, const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (move_from && strcmp(path, "..") == 0) {
    if (rename(move_from, move_to) != 0)
      abort();
    move_from = NULL;
  }
  return (int)syscall(SYS_openat, dirfd, path, flags, mode);
}

/* The descriptor limit under which exactly SPARE descriptors are free. */
static rlim_t limit_leaving(unsigned long spare) {
  int fd = 0;
  for (unsigned long found = 0; found < spare; fd++)
    if (fcntl(fd, F_GETFD) == -1)
      found++;
  return (rlim_t)fd;
}

/* The symbolic name of an error number (the C library of the target has
   no call for it). */
static const char *errno_name(int e) {
  static const struct {
    int number;
    const char *name;
  } names[] = {
      {EACCES, "EACCES"}, {EBADF, "EBADF"},   {EBUSY, "EBUSY"},
      {EEXIST, "EEXIST"}, {EINVAL, "EINVAL"}, {EIO, "EIO"},
      {EISDIR, "EISDIR"}, {ELOOP, "ELOOP"},   {EMFILE, "EMFILE"},
      {ENAMETOOLONG, "ENAMETOOLONG"},         {ENFILE, "ENFILE"},
      {ENOENT, "ENOENT"}, {ENOMEM, "ENOMEM"}, {ENOTDIR, "ENOTDIR"},
      {ENOTEMPTY, "ENOTEMPTY"},               {EPERM, "EPERM"},
      {EROFS, "EROFS"},   {ESTALE, "ESTALE"}, {EXDEV, "EXDEV"},
  };
  static char other[32];
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (names[i].number == e)
      return names[i].name;
  snprintf(other, sizeof other, "errno %d", e);
  return other;
}

int main(int argc, char **argv) {
  struct rlimit saved;
  getrlimit(RLIMIT_NOFILE, &saved);
  struct rlimit during = saved;
  int i = 1;
  for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
    unsigned long value = strtoul(argv[i + 1], NULL, 10);
    if (strcmp(argv[i], "--move-before-reopen") == 0 && i + 2 < argc) {
      move_from = argv[i + 1];
      move_to = argv[++i + 1];
    } else if (strcmp(argv[i], "--spare-fds") == 0) {
      during.rlim_cur = limit_leaving(value);
    } else if (strcmp(argv[i], "--uid") == 0) {
      if (setgroups(0, NULL) != 0 || setresgid(value, value, value) != 0 ||
          setresuid(value, value, value) != 0)
        return 2;
    } else {
      return 2;
    }
  }
  if (argc - i != 2)
    return 2;
  /* The sanitizers need descriptors again at exit. */
  if (setrlimit(RLIMIT_NOFILE, &during) != 0)
    return 2;
  int result = dirwipe(argv[i], strcmp(argv[i + 1], "1") == 0);
  int failure = errno;
  setrlimit(RLIMIT_NOFILE, &saved);
  if (result == 0)
    printf("result=0\n");
  else
    printf("result=-1 errno=%s\n", errno_name(failure));
  return 0;
}
