/*
 * Creates directories along with their ancestors, and lets a run over many names change directory
 * and come back. The start directory is remembered in a saved_working_directory: normally as an
 * open descriptor, or, if it cannot be opened, by doing the work in a forked child while the
 * parent stays put. savewd_init comes first, savewd_chdir saves before the first change,
 * savewd_restore goes back between names, and savewd_finish ends the saving. A result of -2 means
 * a child has taken over, and the caller must treat the current name as handled.
 */
#include "directories.h"

#include <assert.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diagnostics.h"
#include "platform.h"
#include "quote.h"
#include "translation.h"

// If a standard stream was closed at start, open can return 0, 1 or 2, and later output meant for
// that stream would land in the file. Such a descriptor is replaced by a higher copy and closed,
// with errno kept from the duplication. A failed open's -1 passes through unchanged.
int move_fd_above_stdio(int fd) {
  if (0 <= fd && fd <= 2) {
    int copy = duplicate_fd_above_stdio(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    fd = copy;
  }
  return fd;
}

int open_safer(const char *name, int flags, mode_t mode) {
  return move_fd_above_stdio(open(name, flags, mode));
}

int openat_safer(int dirfd, const char *name, int flags, mode_t mode) {
  return move_fd_above_stdio(openat(dirfd, name, flags, mode));
}

void savewd_init(saved_working_directory *wd) {
  wd->state = saved_working_directory::INITIAL_STATE;
}

int savewd_errno(const saved_working_directory *wd) {
  return wd->state == saved_working_directory::ERROR_STATE ? wd->val.errnum
                                                           : 0;
}

namespace {

constexpr int search_flags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_NONBLOCK;

// Saves the start directory before the first change.  False in the
// parent of a child that now does the work.
void save_start_directory(saved_working_directory *wd) {
  // Acts only on the first change, so later changes do not overwrite the remembered start
  // directory.
  if (wd->state != saved_working_directory::INITIAL_STATE)
    return;
  int fd = open_safer(".", search_flags | O_CLOEXEC);
  if (fd >= 0) {
    wd->state = saved_working_directory::FD_STATE;
    wd->val.fd = fd;
  } else if (errno == EACCES || errno == ESTALE) {
    // The current directory cannot be opened but may still be usable, so a child process will do
    // the moving. In this state child is -1 when none is running, 0 inside the child and its
    // process id in the parent.
    wd->state = saved_working_directory::FORKING_STATE;
    wd->val.child = -1;
  } else {
    wd->state = saved_working_directory::ERROR_STATE;
    wd->val.errnum = errno;
  }
}

} // namespace

// Returns 0 on success, -1 with errno on failure, and -2 in the parent when a new child takes
// over. With open_result the caller receives the descriptor and errno of the open and must close
// the descriptor; otherwise it is closed here.
int savewd_chdir(saved_working_directory *wd, const char *dir, int options,
                 int open_result[2]) {
  int fd = -1;
  int result = 0;

  if (open_result || (options & SAVEWD_CHDIR_NOFOLLOW)) {
    fd = open(dir, search_flags | O_CLOEXEC |
                       ((options & SAVEWD_CHDIR_NOFOLLOW) ? O_NOFOLLOW : 0));
    if (open_result) {
      open_result[0] = fd;
      open_result[1] = errno;
    }
    // Opening a directory needs read permission, but entering it needs only search permission.
    // EACCES is therefore not final, and chdir by name is tried below.
    if (fd < 0 && errno != EACCES)
      result = -1;
  }

  if (result == 0 && !(options & SAVEWD_CHDIR_SKIP_CHDIR)) {
    save_start_directory(wd);
    if (wd->state == saved_working_directory::FORKING_STATE &&
        wd->val.child < 0) {
      // Output buffered so far belongs to this process alone; the child
      // hands over its own before it ends (see savewd_restore).
      fflush(stdout);
      pid_t child = fork();
      if (child > 0) {
        // The parent gives up its copy of the descriptor and hands out -1, as the child goes on
        // with the directory.
        wd->val.child = child;
        if (fd >= 0)
          close(fd);
        if (open_result)
          open_result[0] = -1;
        return -2;
      }
      // A failed fork does not stop the change itself. The error is kept in the state, and
      // savewd_restore reports it later because there is no way back.
      if (child < 0) {
        wd->state = saved_working_directory::ERROR_STATE;
        wd->val.errnum = errno;
      } else {
        wd->val.child = 0;
      }
    }
    result = fd < 0 ? chdir(dir) : fchdir(fd);
    if (result == 0) {
      if (wd->state == saved_working_directory::FD_STATE)
        wd->state = saved_working_directory::FD_POST_CHDIR_STATE;
      else if (wd->state == saved_working_directory::FORKING_STATE)
        assert(wd->val.child == 0);
    }
  }

  if (!open_result && fd >= 0) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return result;
}

// Returns to the start directory. STATUS matters only in a forked child, which ends here with it;
// the parent waits and returns the child's exit status. Other successful cases return 0.
int savewd_restore(saved_working_directory *wd, int status) {
  switch (wd->state) {
  case saved_working_directory::INITIAL_STATE:
  case saved_working_directory::FD_STATE:
    return 0;
  case saved_working_directory::FD_POST_CHDIR_STATE:
    if (fchdir(wd->val.fd) != 0) {
      int saved = errno;
      close(wd->val.fd);
      wd->state = saved_working_directory::ERROR_STATE;
      wd->val.errnum = saved;
      errno = saved;
      return -1;
    }
    // The descriptor stays open, so the next change can reuse it without saving again.
    wd->state = saved_working_directory::FD_STATE;
    return 0;
  case saved_working_directory::FORKING_STATE: {
    pid_t child = wd->val.child;
    if (child == 0) {
      // _exit does not write out stdio buffers, so the child's own output is flushed first.
      fflush(stdout);
      _exit(status);
    }
    if (child < 0)
      return 0;
    int child_status;
    while (waitpid(child, &child_status, 0) < 0)
      assert(errno == EINTR);
    // Marks the child as collected, so a later change may fork again and the check in
    // savewd_finish holds.
    wd->val.child = -1;
    // A child killed by a signal makes the parent raise the same signal, so the caller sees the
    // same kind of death.
    if (WIFSIGNALED(child_status))
      raise(WTERMSIG(child_status));
    return WEXITSTATUS(child_status);
  }
  case saved_working_directory::ERROR_STATE:
    errno = wd->val.errnum;
    return -1;
  default:
    assert(!"savewd_restore in a finished state");
    return -1;
  }
}

void savewd_finish(saved_working_directory *wd) {
  switch (wd->state) {
  case saved_working_directory::FD_STATE:
  case saved_working_directory::FD_POST_CHDIR_STATE:
    close(wd->val.fd);
    break;
  case saved_working_directory::FORKING_STATE:
    assert(wd->val.child < 0);
    break;
  case saved_working_directory::INITIAL_STATE:
  case saved_working_directory::ERROR_STATE:
    break;
  default:
    assert(!"savewd_finish twice");
  }
  // savewd_chdir still works in this state, but saves nothing and never forks.
  wd->state = saved_working_directory::FINAL_STATE;
}

// Calls act for each name and returns the highest status. Restoring is needed only before a
// relative name. For "a", "/b", "c", "/d" the last relative index is 2: the start directory is
// restored once, before "c", and "c" and "/d" run after saving has ended.
int process_operands_with_savewd(int n, char **names,
                                 int (*act)(char *, saved_working_directory *,
                                            void *),
                                 void *argument) {
  int last_relative = n - 1;
  while (last_relative >= 0 && names[last_relative][0] == '/')
    --last_relative;
  if (last_relative < 0)
    last_relative = 0;

  saved_working_directory wd;
  savewd_init(&wd);
  int status = 0;
  int i = 0;
  for (; i < last_relative; ++i) {
    // While a child is running, it handles the names up to the next restore, so the parent passes
    // over them.
    bool working_child_parent =
        wd.state == saved_working_directory::FORKING_STATE && wd.val.child > 0;
    if (!working_child_parent) {
      int s = act(names[i], &wd, argument);
      if (s > status)
        status = s;
    }
    // An absolute name does not depend on the current directory, so going back can wait. In the
    // child this call does not return, and its status reaches the parent as the result here.
    if (names[i + 1][0] != '/') {
      int s = savewd_restore(&wd, status);
      if (s > status)
        status = s;
    }
  }
  savewd_finish(&wd);
  // Nothing relative follows these, so their directory changes need no
  // undoing.
  for (; i < n; ++i) {
    int s = act(names[i], &wd, argument);
    if (s > status)
      status = s;
  }
  return status;
}

// Makes and enters each component except the last, and returns the offset of the last one, which
// is then relative to the current directory. "/a//b/c" handles "/a" and "b" and returns 6, while
// "a/b/" returns 2. Errors give -1, and -2 means a child took over. FILE must be writable, as it
// is cut at each component for a while.
ptrdiff_t make_ancestor_directories(char *file, saved_working_directory *wd,
                                    int (*make_directory)(const char *,
                                                          const char *,
                                                          void *),
                                    void *argument) {
  // The slashes of an absolute name belong to its first component.
  char *component = file;
  char *p = file;
  while (*p == '/')
    ++p;
  for (;;) {
    char *end = p;
    while (*end && *end != '/')
      ++end;
    if (*end == '\0')
      break;
    char *next = end;
    while (*next == '/')
      ++next;
    if (*next == '\0')
      break;  // only slashes follow: this is the last component

    size_t length = end - component;
    if (!(length == 1 && component[0] == '.')) {
      bool dot_dot = length == 2 && component[0] == '.' && component[1] == '.';
      *end = '\0';
      int make_errno = 0;
      bool made = false;
      if (!dot_dot) {
        // Failure is not final, since the component may simply exist already; entering it decides.
        // ".." is entered without trying to create it, and "." is skipped altogether.
        if (make_directory(file, component, argument) < 0)
          make_errno = errno;
        else
          made = true;
      }
      // A component just made here must not turn out to be a symbolic link, whereas one that
      // already existed may be a link to a directory.
      int r = savewd_chdir(wd, component, made ? SAVEWD_CHDIR_NOFOLLOW : 0,
                           nullptr);
      // After a failure the name stays cut at the failing component, so the caller's message names
      // that ancestor: "a/b" for "a/b/c" failing at "b".
      if (r != -1)
        *end = '/';
      if (r != 0) {
        // If the component is missing because it could not be made, the reason from making it says
        // more than ENOENT.
        if (make_errno != 0 && errno == ENOENT)
          errno = make_errno;
        return r;
      }
    }
    component = p = next;
  }
  return component - file;
}

bool make_directory_with_parents(char *dir, saved_working_directory *wd,
                                 int (*make_ancestor)(const char *,
                                                      const char *, void *),
                                 void *argument, mode_t mode,
                                 void (*announce)(const char *, void *),
                                 mode_t mode_bits, uid_t owner, gid_t group,
                                 bool preserve_existing) {
  // Without a way back to the start directory, a relative name could be resolved in the wrong
  // place. Absolute names go on.
  if (dir[0] != '/' && wd->state == saved_working_directory::ERROR_STATE) {
    report_error(0, wd->val.errnum, _("cannot create directory %s"),
                 quote_name(dir));
    return false;
  }

  ptrdiff_t prefix_length = 0;
  if (make_ancestor) {
    prefix_length = make_ancestor_directories(dir, wd, make_ancestor, argument);
    if (prefix_length < -1)
      return true;  // the child does the work
    if (prefix_length < 0) {
      report_error(0, errno, _("cannot create directory %s"), quote_name(dir));
      return false;
    }
  }
  const char *last = dir + prefix_length;

  // An id of -1 means that owner or group is to be left alone.
  bool keep_owner = owner == (uid_t)-1 && group == (gid_t)-1;
  bool keep_special = !(mode_bits & (S_ISUID | S_ISGID)) && !(mode & S_ISVTX);
  // Nobody else gets in before owner and special bits are settled.
  mode_t creation_mode = mode;
  // With an owner or group to set, 0755 is created as 0700. With neither, 01777 is created as
  // 01755. The umask may remove more, and the final mode is set further down.
  if (!keep_owner)
    creation_mode &= ~(mode_t)(S_IRWXG | S_IRWXO);
  else if (!keep_special)
    creation_mode &= ~(mode_t)(S_IWGRP | S_IWOTH);

  int mkdir_errno = 0;
  bool made = mkdir(last, creation_mode) == 0;
  if (made) {
    announce(dir, argument);
    // The umask may have removed permission bits at creation. That is acceptable only if no
    // requested bit is among those in mode_bits: mode 0755 with mode_bits 0 is finished here, with
    // 0777 it is not.
    if (keep_owner && keep_special && (mode & mode_bits & 0777) == 0)
      return true;
  } else {
    mkdir_errno = errno;
    if (preserve_existing) {
      if (mkdir_errno == 0)
        return true;
      // When ancestors are being made, an existing directory counts as success, including one
      // reached through a link. Without make_ancestor the mkdir error is reported.
      if (make_ancestor && mkdir_errno != ENOENT) {
        struct stat st;
        if (stat(last, &st) == 0) {
          if (S_ISDIR(st.st_mode))
            return true;
        } else if (mkdir_errno == EEXIST && errno != ENOENT &&
                   errno != ENOTDIR) {
          report_error(0, errno, _("cannot stat %s"), quote_name(dir));
          return false;
        }
      }
      report_error(0, mkdir_errno, _("cannot create directory %s"),
                   quote_name(dir));
      return false;
    }
  }

  int open_result[2];
  int r = savewd_chdir(wd, last,
                       SAVEWD_CHDIR_SKIP_CHDIR |
                           (made ? SAVEWD_CHDIR_NOFOLLOW : 0),
                       open_result);
  if (r < -1)
    return true;
  // For a directory made here the creation mode is passed along; -1 marks one that already
  // existed.
  if (set_directory_owner_mode(open_result[0], last,
                               made ? (int)creation_mode : -1, owner, group,
                               mode, mode_bits) == 0)
    return true;

  // Blames the owner or mode change only if the directory was made here or seems to exist as a
  // directory; otherwise the earlier mkdir error is the useful one.
  if (made || (mkdir_errno != ENOENT && make_ancestor && errno != ENOTDIR))
    report_error(0, errno,
                 keep_owner ? _("cannot change permissions of %s")
                            : _("cannot change owner and permissions of %s"),
                 quote_name(dir));
  else
    report_error(0, mkdir_errno, _("cannot create directory %s"),
                 quote_name(dir));
  return false;
}

int open_target_directory(const char *name, struct stat *st) {
  // Names such as "." and "./." mean the current directory and need no descriptor. ".." and an
  // empty name fail this test and are opened normally.
  bool only_dots = name[0] == '.';
  for (const char *p = name; only_dots && *p;) {
    if (p[0] == '.' && (p[1] == '/' || p[1] == '\0'))
      ++p;
    else if (p[0] == '/')
      ++p;
    else
      only_dots = false;
  }
  if (only_dots) {
    if (st && stat(".", st) != 0)
      return -1;
    // AT_FDCWD is negative too, so callers must compare with -1 to detect failure and must not
    // close this value.
    return AT_FDCWD;
  }
  int fd = open_safer(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES) {
      struct stat sb;
      // Reports ENOTDIR if the name can be examined and is no directory. Otherwise EACCES is put
      // back, since stat may have changed errno.
      if (stat(name, &sb) == 0 && !S_ISDIR(sb.st_mode))
        errno = ENOTDIR;
      else
        errno = EACCES;
    }
    return -1;
  }
  if (st && fstat(fd, st) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}
