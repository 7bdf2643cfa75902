// The copy engine as install uses it: one regular file (or the content of
// any non-directory) per call, with backups, the same-file refusal and the
// record of what this run has written.  Recursive copies, moves, link
// creation and the other file types are not built yet.

#include "copy.h"

#include <assert.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "alloc.h"
#include "diagnostics.h"
#include "directories.h"
#include "file-names.h"
#include "format.h"
#include "quote.h"
#include "translation.h"

namespace {

const char *q0(const char *name) {
  return quote_with_style_n(0, shell_escape_always_quoting_style, name);
}
const char *q1(const char *name) {
  return quote_with_style_n(1, shell_escape_always_quoting_style, name);
}

// Debug states of the last regular file.
const char *offload_state;
const char *reflink_state;
const char *sparse_state;

bool valid_options(const copy_options *o) {
  return o->backup_type <= numbered_backups &&
         (o->sparse_mode == SPARSE_NEVER || o->sparse_mode == SPARSE_AUTO ||
          o->sparse_mode == SPARSE_ALWAYS) &&
         (o->reflink_mode == REFLINK_NEVER || o->reflink_mode == REFLINK_AUTO ||
          o->reflink_mode == REFLINK_ALWAYS) &&
         !(o->hard_link && o->symbolic_link) &&
         !(o->reflink_mode == REFLINK_ALWAYS && o->sparse_mode != SPARSE_AUTO);
}

// The modes whose branches are not built: a caller asking for them gets an
// assertion failure rather than a silently different copy.
bool built_options(const copy_options *o) {
  return !o->recursive && !o->move_mode && !o->hard_link &&
         !o->symbolic_link && !o->update_only && o->copy_specials_as_regular &&
         o->dereference_mode == DEREF_ALWAYS && !o->preserve_links &&
         !o->preserve_ownership && !o->preserve_mode && !o->preserve_xattrs &&
         (o->interactive_mode == I_UNSPECIFIED && !o->stdin_is_terminal);
}

// The kernel's copy offload exists from 5.3 on; earlier releases are
// never asked.
int offload_gate;  // 0 untested, 1 usable, -1 unusable

ssize_t copy_file_range_gated(int in, int out, size_t length) {
  if (offload_gate == 0) {
    struct utsname u;
    offload_gate = 1;
    if (uname(&u) == 0) {
      const char *r = u.release;
      if (r[1] == '.' && (r[0] < '5' ||
                          (r[0] == '5' && r[2] <= '2' && r[3] == '.')))
        offload_gate = -1;
    }
  }
  if (offload_gate < 0) {
    errno = ENOSYS;
    return -1;
  }
  return copy_file_range(in, nullptr, out, nullptr, length, 0);
}

bool write_all(int fd, const char *buffer, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, buffer, length);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    buffer += n;
    length -= n;
  }
  return true;
}

// Copies the whole content of SRC_FD to DST_FD: kernel offload first, then
// reads and writes.
bool copy_data(int src_fd, int dst_fd, const char *source,
               const char *destination, bool allow_offload) {
  bool copied_any = false;
  sparse_state = "no";
  if (allow_offload) {
    for (;;) {
      ssize_t n = copy_file_range_gated(src_fd, dst_fd, 1073741824);
      if (n > 0) {
        copied_any = true;
        offload_state = "yes";
        continue;
      }
      if (n == 0) {
        if (!copied_any)
          break;  // nothing came: read the ordinary way
        return true;
      }
      if (errno == EINTR)
        continue;
      offload_state = "unsupported";
      if (copied_any) {
        report_error(0, errno, _("error copying %s to %s"), q0(source),
                     q1(destination));
        return false;
      }
      int e = errno;
      if (e == EPERM || e == ENOENT || e == EBADF || e == EACCES ||
          e == EXDEV || e == EINVAL || e == ENOTTY || e == ETXTBSY ||
          e == ENOSYS || e == EOPNOTSUPP)
        break;
      report_error(0, errno, _("error copying %s to %s"), q0(source),
                   q1(destination));
      return false;
    }
  }

  constexpr size_t buffer_size = 131072;
  char *buffer = static_cast<char *>(aligned_alloc_or_die(4096, buffer_size));
  bool ok = true;
  for (;;) {
    ssize_t n = read(src_fd, buffer, buffer_size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      report_error(0, errno, _("error reading %s"), q0(source));
      ok = false;
      break;
    }
    if (n == 0)
      break;
    if (!write_all(dst_fd, buffer, n)) {
      report_error(0, errno, _("error writing %s"), q0(destination));
      ok = false;
      break;
    }
  }
  free(buffer);
  return ok;
}

// Permission bits from MODE, with any access ACL the file inherited made
// to agree with them.
int set_permissions_from_mode(int fd, mode_t mode) {
  if (fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
      errno != ENOTSUP && errno != EOPNOTSUPP)
    return -1;
  return fchmod(fd, mode);
}

// A free name beside RELATIVE_NAME in its directory, created exclusively.
int create_temporary_beside(int dirfd, const char *relative_name, mode_t mode,
                            std::string *temporary) {
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const char *base = last_name_component(relative_name);
  std::string prefix(relative_name, base - relative_name);
  for (int attempt = 0; attempt < 238328; ++attempt) {
    unsigned char random_bytes[6];
    if (getrandom(random_bytes, sizeof random_bytes, GRND_NONBLOCK) !=
        (ssize_t)sizeof random_bytes) {
      struct timespec ts;
      clock_gettime(CLOCK_REALTIME, &ts);
      unsigned long long v = (unsigned long long)ts.tv_nsec * 2654435761u ^
                             (unsigned long long)attempt * 40503u ^
                             (unsigned long long)getpid();
      for (unsigned char &b : random_bytes) {
        b = (unsigned char)v;
        v = v * 6364136223846793005ull + 1442695040888963407ull;
      }
    }
    std::string name = prefix + "Cu";
    for (unsigned char b : random_bytes)
      name += letters[b % 62];
    int fd = openat_safer(dirfd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temporary = name;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

struct regular_copy {
  const char *source;
  const char *destination;
  int dirfd;
  const char *relative_name;
  const struct stat *source_stat;
  mode_t destination_mode;
  bool replace_existing;  // write beside the destination, then rename over it
};

bool copy_regular_file(const regular_copy &c, const copy_options *options,
                       struct stat *result_stat) {
  offload_state = "unknown";
  reflink_state = options->reflink_mode == REFLINK_NEVER ? "no" : "unknown";
  sparse_state = "unknown";

  int src_fd = open_safer(c.source, O_RDONLY | O_CLOEXEC);
  if (src_fd < 0) {
    report_error(0, errno, _("cannot open %s for reading"), q0(c.source));
    return false;
  }
  struct stat src_sb;
  if (fstat(src_fd, &src_sb) != 0) {
    report_error(0, errno, _("cannot fstat %s"), q0(c.source));
    close(src_fd);
    return false;
  }
  if (src_sb.st_dev != c.source_stat->st_dev ||
      src_sb.st_ino != c.source_stat->st_ino) {
    report_error(0, 0, _("skipping file %s, as it was replaced while being copied"),
                 q0(c.source));
    close(src_fd);
    return false;
  }

  mode_t create_mode = c.destination_mode & 0777;
  std::string temporary;
  int dst_fd;
  if (c.replace_existing) {
    dst_fd = create_temporary_beside(c.dirfd, c.relative_name, create_mode,
                                     &temporary);
  } else {
    dst_fd = openat_safer(c.dirfd, c.relative_name,
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (dst_fd < 0 && errno == EEXIST) {
      struct stat sb;
      if (fstatat(c.dirfd, c.relative_name, &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(sb.st_mode)) {
        report_error(0, 0, _("not writing through dangling symlink %s"),
                     q0(c.destination));
        close(src_fd);
        return false;
      }
      errno = EEXIST;
    }
  }
  if (dst_fd < 0) {
    int e = errno;
    if (e == EISDIR && c.destination[0] &&
        c.destination[strlen(c.destination) - 1] == '/')
      e = ENOTDIR;
    report_error(0, e, _("cannot create regular file %s"), q0(c.destination));
    close(src_fd);
    return false;
  }

  bool ok = true;
  bool cloned = false;
  if (options->copy_data && options->reflink_mode != REFLINK_NEVER) {
    if (ioctl(dst_fd, FICLONE, src_fd) == 0) {
      cloned = true;
      reflink_state = "yes";
    } else if (errno == EIO || errno == ENOMEM || errno == ENOSPC ||
               errno == EDQUOT || options->reflink_mode == REFLINK_ALWAYS) {
      report_error(0, errno, _("failed to clone %s from %s"), q0(c.destination),
                   q1(c.source));
      ok = false;
    } else {
      reflink_state = "unsupported";
    }
  }
  if (ok && options->copy_data && !cloned) {
    posix_fadvise(src_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ok = copy_data(src_fd, dst_fd, c.source, c.destination,
                   options->reflink_mode != REFLINK_NEVER);
  }

  if (ok && options->preserve_timestamps) {
    struct timespec times[2] = {src_sb.st_atim, src_sb.st_mtim};
    if (futimens(dst_fd, times) != 0) {
      report_error(0, errno, _("preserving times for %s"), q0(c.destination));
      if (options->require_preservation)
        ok = false;
    }
  }
  if (ok && options->set_explicit_mode &&
      set_permissions_from_mode(dst_fd, options->explicit_mode) != 0) {
    report_error(0, errno, _("setting permissions for %s"),
                 quote_name(c.destination));
    ok = false;
  }
  if (ok && options->finish_destination)
    options->finish_destination(dst_fd, c.destination, options);
  if (ok && fstat(dst_fd, result_stat) != 0) {
    report_error(0, errno, _("cannot fstat %s"), q0(c.destination));
    ok = false;
  }

  if (close(dst_fd) != 0 && ok) {
    report_error(0, errno, _("failed to close %s"), q0(c.destination));
    ok = false;
  }
  if (close(src_fd) != 0 && ok) {
    report_error(0, errno, _("failed to close %s"), q0(c.source));
    ok = false;
  }

  if (c.replace_existing) {
    // The old destination goes only once its replacement is complete.
    if (ok && renameat(c.dirfd, temporary.c_str(), c.dirfd,
                       c.relative_name) != 0) {
      int e = errno;
      if (e == EACCES || e == EPERM || e == EBUSY)
        report_error(0, e, _("cannot remove %s"), q0(c.destination));
      else
        report_error(0, e, _("cannot create regular file %s"),
                     q0(c.destination));
      ok = false;
    }
    if (!ok)
      unlinkat(c.dirfd, temporary.c_str(), 0);
  }

  if (options->debug && options->copy_data)
    stream_printf(stdout, "copy offload: %s, reflink: %s, sparse detection: %s\n",
                  offload_state, reflink_state, sparse_state);
  return ok;
}

bool is_dot_or_dot_dot_name(const char *name) {
  const char *base = last_name_component(name);
  size_t len = strcspn(base, "/");
  return (len == 1 && base[0] == '.') ||
         (len == 2 && base[0] == '.' && base[1] == '.');
}

// The backup's name as the user wrote the destination.
std::string shown_backup_name(const char *destination, const char *relative,
                              const char *backup) {
  size_t dl = strlen(destination), rl = strlen(relative);
  if (rl <= dl && strcmp(destination + dl - rl, relative) == 0)
    return std::string(destination, dl - rl) + backup;
  return backup;
}

bool copy_recursive(const char *source, const char *destination, int dirfd,
                    const char *relative_name, int new_destination,
                    const copy_options *options, bool command_line) {
  if (relative_name[0] == '\0')
    relative_name = ".";

  struct stat src_sb;
  int stat_result = options->dereference_mode == DEREF_NEVER
                        ? lstat(source, &src_sb)
                        : stat(source, &src_sb);
  if (stat_result != 0) {
    report_error(0, errno, _("cannot stat %s"), q0(source));
    return false;
  }
  if (S_ISDIR(src_sb.st_mode) && !options->recursive) {
    report_error(0, 0,
                 options->install_mode ? _("omitting directory %s")
                                       : _("-r not specified; omitting directory %s"),
                 q0(source));
    return false;
  }

  if (command_line && options->source_set && !S_ISDIR(src_sb.st_mode)) {
    if (options->backup_type == no_backups &&
        triple_seen(options->source_set, source, &src_sb)) {
      report_error(0, 0, _("warning: source file %s specified more than once"),
                   q0(source));
      return true;
    }
    record_triple(options->source_set, source, &src_sb);
  }

  bool exists = false;
  struct stat dst_sb;
  if (new_destination == 0) {
    int flags = (!S_ISREG(src_sb.st_mode) || options->move_mode ||
                 options->hard_link || options->symbolic_link ||
                 options->backup_type != no_backups ||
                 options->unlink_destination_first)
                    ? AT_SYMLINK_NOFOLLOW
                    : 0;
    if (fstatat(dirfd, relative_name, &dst_sb, flags) == 0)
      exists = true;
    else if (errno == ELOOP && options->unlink_after_failed_open)
      exists = true;
    else if (errno != ENOENT) {
      report_error(0, errno, _("cannot stat %s"), q0(destination));
      return false;
    }
  }

  if (exists && src_sb.st_dev == dst_sb.st_dev &&
      src_sb.st_ino == dst_sb.st_ino) {
    // One file under both names: refuse whatever would lose its data.
    struct stat src_l, dst_l;
    if (lstat(source, &src_l) == 0 &&
        fstatat(dirfd, relative_name, &dst_l, AT_SYMLINK_NOFOLLOW) == 0) {
      bool same_entry =
          src_l.st_dev == dst_l.st_dev && src_l.st_ino == dst_l.st_ino &&
          same_directory_entry(AT_FDCWD, source, dirfd, relative_name);
      bool go_on;
      if (options->backup_type != no_backups)
        go_on = !same_entry &&
                (!S_ISLNK(src_l.st_mode) || S_ISLNK(dst_l.st_mode));
      else
        go_on = S_ISLNK(dst_l.st_mode) ||
                (!same_entry && !S_ISLNK(src_l.st_mode) &&
                 dst_l.st_nlink > 1);
      if (!go_on) {
        report_error(0, 0, _("%s and %s are the same file"), q0(source),
                     q1(destination));
        return false;
      }
    }
  }

  if (exists) {
    if (S_ISDIR(dst_sb.st_mode) && !S_ISDIR(src_sb.st_mode)) {
      report_error(0, 0, _("cannot overwrite directory %s with non-directory"),
                   q0(destination));
      return false;
    }
    if (command_line && options->backup_type != numbered_backups &&
        triple_seen(options->destination_set, destination, &dst_sb)) {
      report_error(0, 0, _("will not overwrite just-created %s with %s"),
                   q0(destination), q1(source));
      return false;
    }
    if (options->destination_set && !options->move_mode &&
        options->backup_type == no_backups && S_ISLNK(dst_sb.st_mode) &&
        triple_seen(options->destination_set, destination, &dst_sb)) {
      report_error(0, 0, _("will not copy %s through just-created symlink %s"),
                   q0(source), q1(destination));
      return false;
    }
  }

  char *backup = nullptr;
  bool replace_existing = false;
  if (exists && !S_ISDIR(dst_sb.st_mode)) {
    if (options->backup_type != no_backups && !is_dot_or_dot_dot_name(source)) {
      if (options->backup_type != numbered_backups) {
        // Refuse when the simple backup name of the destination is the
        // source itself: the backup would replace what is being copied.
        const char *src_base = last_name_component(source);
        const char *dst_base = last_name_component(relative_name);
        std::string backup_base =
            std::string(dst_base, strcspn(dst_base, "/")) + get_backup_suffix();
        struct stat backup_sb;
        if (backup_base == std::string(src_base, strcspn(src_base, "/")) &&
            fstatat(dirfd,
                    (std::string(relative_name, dst_base - relative_name) +
                     backup_base).c_str(),
                    &backup_sb, 0) == 0 &&
            backup_sb.st_dev == src_sb.st_dev &&
            backup_sb.st_ino == src_sb.st_ino) {
          report_error(0, 0,
                       _("backing up %s might destroy source;  %s not copied"),
                       q0(destination), q1(source));
          return false;
        }
      }
      backup = rename_to_backup(dirfd, relative_name, options->backup_type);
      if (!backup && errno != ENOENT) {
        report_error(0, errno, _("cannot backup %s"), q0(destination));
        return false;
      }
      exists = false;
    } else if (options->unlink_destination_first) {
      // Replaced only once the new copy is complete (see copy_regular_file),
      // so a failed copy keeps the old destination.
      replace_existing = true;
      if (options->verbose)
        stream_printf(stdout, _("removed %s\n"), q0(destination));
    }
  }

  mode_t dst_mode =
      options->set_explicit_mode ? options->explicit_mode : src_sb.st_mode & 07777;

  if (options->verbose && !S_ISDIR(src_sb.st_mode)) {
    stream_printf(stdout, "%s -> %s", q0(source), q1(destination));
    if (backup) {
      std::string shown = shown_backup_name(destination, relative_name, backup);
      stream_printf(stdout, _(" (backup: %s)"), q0(shown.c_str()));
    }
    putchar('\n');
  }

  struct stat made_sb;
  regular_copy c = {source,    destination, dirfd,           relative_name,
                    &src_sb,   dst_mode,    replace_existing};
  bool ok = copy_regular_file(c, options, &made_sb);

  if (ok) {
    if (command_line)
      record_triple(options->destination_set, destination, &made_sb);
  } else if (backup) {
    if (renameat(dirfd, backup, dirfd, relative_name) != 0)
      report_error(0, errno, _("cannot un-backup %s"), q0(destination));
    else if (options->verbose) {
      std::string shown = shown_backup_name(destination, relative_name, backup);
      stream_printf(stdout, _("%s -> %s (unbackup)\n"), q0(shown.c_str()),
                    q1(destination));
    }
  }
  free(backup);
  return ok;
}

} // namespace

void reset_copy_options(copy_options *options) {
  memset(options, 0, sizeof *options);
  options->rename_errno = -1;
  options->chown_privileged = options->owner_privileged =
      effective_user_is_root();
}

bool copy_to_destination(const char *source, const char *destination,
                         int dirfd, const char *relative_name,
                         bool destination_known_absent,
                         const copy_options *options, bool *copy_into_self,
                         bool *rename_succeeded) {
  // Checked in every build: an optimised one must not quietly copy in a mode
  // that is not built.
  if (!valid_options(options) || !built_options(options)) {
    fputs("copy_to_destination: copy options outside what is built\n", stderr);
    abort();
  }
  *copy_into_self = false;
  if (rename_succeeded)
    *rename_succeeded = false;
  return copy_recursive(source, destination, dirfd, relative_name,
                        destination_known_absent ? 1 : 0, options, true);
}

void init_destination_set(copy_options *options) {
  options->destination_set = create_triple_set();
}

void init_source_set(copy_options *options) {
  options->source_set = create_triple_set();
}

bool chown_failure_is_ok(const copy_options *options) {
  return (errno == EPERM || errno == EINVAL) && !options->chown_privileged;
}

bool effective_user_is_root() {
  static int cached = -1;
  if (cached < 0)
    cached = geteuid() == 0;
  return cached;
}

mode_t current_umask() {
  static mode_t cached;
  static bool known;
  if (!known) {
    cached = umask(0);
    umask(cached);
    known = true;
  }
  return cached;
}
