// The copy engine: one source name to one destination name, for every file
// type, with backups, the refusals that protect the source, links, moves,
// recursive copies and the attributes the options ask to preserve.

#include "copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "alloc.h"
#include "copied-files.h"
#include "copy-data.h"
#include "diagnostics.h"
#include "directories.h"
#include "file-names.h"
#include "force-link.h"
#include "format.h"
#include "mode-change.h"
#include "permissions.h"
#include "quote.h"
#include "timestamps.h"
#include "translation.h"
#include "yes-no.h"

namespace {

// Two names in one message must use different slots, so a call that prints both takes one from q0
// and one from q1.
const char *q0(const char *name) {
  return quote_with_style_n(0, shell_escape_always_quoting_style, name);
}
const char *q1(const char *name) {
  return quote_with_style_n(1, shell_escape_always_quoting_style, name);
}

// One directory being copied, on the call stack.
struct ancestor {
  const ancestor *next;
  dev_t device;
  ino_t inode;
};

// Names of the top-level operands, for messages about cycles.
const char *top_level_source;
const char *top_level_destination;

// Combinations the engine could not honour: a copy cannot be both a hard and a symbolic link, and
// a mandatory clone shares the source's blocks as they are, so it leaves no room for a sparse mode
// other than the automatic one.
bool valid_options(const copy_options *o) {
  return o->backup_type <= numbered_backups &&
         (o->sparse_mode == SPARSE_NEVER || o->sparse_mode == SPARSE_AUTO ||
          o->sparse_mode == SPARSE_ALWAYS) &&
         (o->reflink_mode == REFLINK_NEVER || o->reflink_mode == REFLINK_AUTO ||
          o->reflink_mode == REFLINK_ALWAYS) &&
         !(o->hard_link && o->symbolic_link) &&
         !(o->reflink_mode == REFLINK_ALWAYS && o->sparse_mode != SPARSE_AUTO);
}

bool is_dot_or_dot_dot_name(const char *name) {
  const char *base = last_name_component(name);
  // The component may still carry trailing slashes, so its length stops at the first: "../" counts
  // as two characters and is recognised.
  size_t len = strcspn(base, "/");
  return (len == 1 && base[0] == '.') ||
         (len == 2 && base[0] == '.' && base[1] == '.');
}

bool ends_in_slash(const char *name) {
  size_t n = strlen(name);
  return n > 0 && name[n - 1] == '/';
}

// The backup's name as the user wrote the destination.
std::string shown_backup_name(const char *destination, const char *relative,
                              const char *backup) {
  // When RELATIVE is the tail of DESTINATION, the part before it is put in front of the backup.
  // "dir/f" with relative "f" and backup "f~" gives "dir/f~"; without such a tail the backup's
  // name stands alone.
  size_t dl = strlen(destination), rl = strlen(relative);
  if (rl <= dl && strcmp(destination + dl - rl, relative) == 0)
    return std::string(destination, dl - rl) + backup;
  return backup;
}

void announce_copy(const char *source, const char *destination,
                   const char *backup) {
  stream_printf(stdout, "%s -> %s", q0(source), q1(destination));
  if (backup)
    stream_printf(stdout, _(" (backup: %s)"), q0(backup));
  putchar('\n');
}

mode_t cached_umask() { return current_umask(); }

// Asks whether DESTINATION may be replaced.
bool confirm_overwrite(const copy_options *o, const char *destination,
                       int dirfd, const char *relative,
                       const struct stat *dst_sb) {
  // The longer question appears only where the mode stands in the way. A symbolic link's own mode
  // does not matter for writing, and root is not held back by missing write permission, so both
  // get the plain question.
  if (!S_ISLNK(dst_sb->st_mode) && !effective_user_is_root() &&
      faccessat(dirfd, relative, W_OK, AT_EACCESS) != 0) {
    char letters[12];
    format_mode_letters(dst_sb->st_mode, letters);
    // Keeps the type letter and nine permission letters; the message then skips the first, so mode
    // 0444 is shown as "0444 (r--r--r--)".
    letters[10] = '\0';
    stream_printf(stderr,
                  o->move_mode || o->unlink_destination_first ||
                          o->unlink_after_failed_open
                      ? _("%s: replace %s, overriding mode %04lo (%s)? ")
                      : _("%s: unwritable %s (mode %04lo, %s); try anyway? "),
                  get_program_name(), q0(destination),
                  (unsigned long)(dst_sb->st_mode & 07777), letters + 1);
  } else {
    stream_printf(stderr, _("%s: overwrite %s? "), get_program_name(),
                  q0(destination));
  }
  // The question has to be on the terminal before the answer is read.
  fflush(stderr);
  return ask_yes_no();
}

// Owner and group of the copy.  1 set, 0 not set (the caller then drops
// the special bits), -1 failure that fails the copy.
int apply_owner(const copy_options *o, const char *destination, int dirfd,
                const char *relative, int fd, const struct stat *src_sb,
                bool new_file, const struct stat *dst_sb) {
  uid_t uid = src_sb->st_uid;
  gid_t gid = src_sb->st_gid;
  if (!new_file && (o->preserve_mode || o->move_mode || o->set_explicit_mode)) {
    // Until the owner is right, nobody else may use the old permissions.
    mode_t source_bits = o->preserve_mode || o->move_mode
                             ? src_sb->st_mode
                             : o->explicit_mode;
    // Keeps only owner bits that both the old file and the wanted mode allow. A source of 0755
    // over a destination of 0644 leaves 0600 while the owner changes; the final mode is set by the
    // caller afterwards.
    mode_t narrowed = source_bits & dst_sb->st_mode & S_IRWXU;
    int r = fd != -1 ? set_permissions_from_mode(destination, fd, narrowed)
                     : fchmodat(dirfd, relative, narrowed, 0);
    if (r != 0) {
      // An unprivileged caller who does not own the file is expected to fail here, so that case is
      // silent. Silent or not, it fails the copy only when preservation is required.
      if (!((errno == EPERM || errno == EINVAL) && !o->owner_privileged))
        report_error(0, errno, _("clearing permissions for %s"),
                     quote_name(destination));
      return o->require_preservation ? -1 : 0;
    }
  }
  int r = fd != -1 ? fchown(fd, uid, gid)
                   : fchownat(dirfd, relative, uid, gid, AT_SYMLINK_NOFOLLOW);
  if (r == 0)
    return 1;
  int first = errno;
  // The result of this second attempt is ignored. errno goes back to the first failure, which is
  // the one that counts: for a caller without the privilege it is an expected refusal and yields
  // 0, otherwise it is reported below.
  if (first == EPERM || first == EINVAL) {
    // At least the group, which an ordinary user may set to one of theirs.
    if (fd != -1)
      fchown(fd, (uid_t)-1, gid);
    else
      fchownat(dirfd, relative, (uid_t)-1, gid, AT_SYMLINK_NOFOLLOW);
    errno = first;
    if (!o->chown_privileged)
      return 0;
  }
  report_error(0, first, _("failed to preserve ownership for %s"),
               quote_name(destination));
  return o->require_preservation ? -1 : 0;
}

bool create_hard_link(const char *source, int source_dirfd,
                      const char *source_relative, const char *destination,
                      int dirfd, const char *relative, bool replace,
                      bool verbose, bool follow) {
  // The result has three meanings: positive is an errno, zero means the name was free, and
  // negative means an existing file was replaced, which is why only that case prints "removed".
  int r = force_link_at(source_dirfd, source_relative, dirfd, relative,
                        follow ? AT_SYMLINK_FOLLOW : 0, replace, -1);
  if (r > 0) {
    report_error(0, r, _("cannot create hard link %s to %s"), q0(destination),
                 q1(source));
    return false;
  }
  if (r < 0 && verbose)
    stream_printf(stdout, _("removed %s\n"), q0(destination));
  return true;
}

// A new file beside RELATIVE in its directory, under a unique name made
// from "CuXXXXXX".
struct temporary_open {
  int dirfd;
  int flags;
  mode_t mode;
  int fd;
};

int try_open_temporary(char *name, void *argument) {
  temporary_open *t = static_cast<temporary_open *>(argument);
  // O_EXCL makes a name already in use fail instead of opening somebody's file, so the name maker
  // can go on to another. The descriptor is left in the argument for create_beside, which returns
  // it.
  t->fd = openat_safer(t->dirfd, name, t->flags | O_CREAT | O_EXCL, t->mode);
  return t->fd;
}

int create_beside(int dirfd, const char *relative, mode_t mode,
                  std::string *temporary) {
  const char *base = last_name_component(relative);
  // The directory part of RELATIVE is kept: "d/f" gives "d/CuXXXXXX". Staying in that directory
  // keeps the later rename within one file system, where it replaces the old name in a single
  // step.
  std::string name = std::string(relative, base - relative) + "CuXXXXXX";
  temporary_open t = {dirfd, O_WRONLY | O_CLOEXEC, mode, -1};
  if (make_temporary_name(&name[0], 0, &t, try_open_temporary, 6) < 0)
    return -1;
  *temporary = name;
  return t.fd;
}

// What the regular-file branch needs from copy_recursive.
struct regular_copy {
  const char *source;
  const char *destination;
  int dirfd;
  const char *relative;
  // The status the caller based its checks on; the opened source must have the same device and
  // inode.
  const struct stat *source_stat;
  mode_t destination_mode;
  // Permission bits held back at creation and granted only when owner and contents are settled.
  mode_t omitted;
  bool destination_absent;
  // Write beside the existing destination and rename over it at the end.
  bool replace_existing;
};

// I/O size of a stat: at least 128 KiB, a multiple of the block size, a
// power of two for regular files.
size_t io_size(const struct stat *st) {
  blksize_t b = st->st_blksize;
  if (b < 1 || b > 536870912)
    return 131072;
  // A block size of 4096 gives 32 blocks, 131072 bytes; one of 1 MiB gives a single block. A block
  // size of 98304 gives 196608, which a regular file then rounds up to 262144. Sizes below 1 or
  // above 512 MiB are ignored in favour of 128 KiB.
  size_t size = ((131071 / b) + 1) * (size_t)b;
  if (S_ISREG(st->st_mode)) {
    size_t p = 1;
    while (p < size)
      p <<= 1;
    size = p;
  }
  return size;
}

// Opens the source, then opens, creates or stands in for the destination, tries a clone, copies
// the data if there was none, and sets attributes through the descriptor. After both files are
// open a failure only clears OK, so that the later steps are skipped while the closing and the
// removal of the temporary file still happen. RESULT is filled only on success.
bool copy_regular_file(const regular_copy &c, const copy_options *o,
                       bool *new_destination_made, struct stat *result) {
  copy_debug.offload = COPY_DEBUG_UNKNOWN;
  copy_debug.reflink =
      o->reflink_mode == REFLINK_NEVER ? COPY_DEBUG_NO : COPY_DEBUG_UNKNOWN;
  copy_debug.sparse_detection = COPY_DEBUG_UNKNOWN;
  *new_destination_made = false;

  int src_fd = open_safer(c.source,
                          O_RDONLY | O_CLOEXEC |
                              (o->dereference_mode == DEREF_NEVER ? O_NOFOLLOW
                                                                  : 0));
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
  // The source was examined by name and opened by name, and may have been swapped in between.
  // Going on would apply decisions made for one file to the data of another.
  if (src_sb.st_dev != c.source_stat->st_dev ||
      src_sb.st_ino != c.source_stat->st_ino) {
    report_error(0, 0,
                 _("skipping file %s, as it was replaced while being copied"),
                 q0(c.source));
    close(src_fd);
    return false;
  }

  std::string temporary;
  bool replace = c.replace_existing;
  bool new_file = true;
  int dst_fd = -1;
  // With a mode of 0644 and 077 omitted the file is born as 0600, so no other user can open it
  // before its owner is right.
  mode_t create_mode = c.destination_mode & 0777 & ~c.omitted;
  mode_t extra = 0;
  if (o->preserve_xattrs && !o->owner_privileged) {
    // Extended attributes cannot be written by an ordinary user to a file without owner write
    // permission. For a mode of 0444 the file is created as 0644 and EXTRA is 0200, which tells
    // the later steps that there is a bit to take away again.
    extra = S_IWUSR & ~create_mode;
    create_mode |= S_IWUSR;
  }

  if (!c.destination_absent && !replace) {
    // Truncation happens in the open itself, and only if data will follow; an attributes-only copy
    // must leave the contents alone. ENOENT means the name vanished since it was examined, and the
    // creation below takes over.
    dst_fd = openat_safer(c.dirfd, c.relative,
                          O_WRONLY | O_CLOEXEC | (o->copy_data ? O_TRUNC : 0));
    if (dst_fd >= 0) {
      new_file = false;
    } else if (errno != ENOENT) {
      if (!o->unlink_after_failed_open) {
        report_error(0, errno, _("cannot create regular file %s"),
                     q0(c.destination));
        close(src_fd);
        return false;
      }
      // The name is taken by something that cannot be opened: the copy
      // replaces it once complete.
      replace = true;
    }
  }
  if (dst_fd < 0) {
    if (replace) {
      dst_fd = create_beside(c.dirfd, c.relative, create_mode, &temporary);
      if (dst_fd < 0) {
        int e = errno;
        // Removing the old file would have failed the same way.
        report_error(0, e,
                     e == EACCES || e == EPERM || e == EROFS
                         ? _("cannot remove %s")
                         : _("cannot create regular file %s"),
                     q0(c.destination));
        close(src_fd);
        return false;
      }
    } else {
      // O_EXCL keeps a file or link that appeared under this name in the meantime from being
      // written through.
      dst_fd = openat_safer(c.dirfd, c.relative,
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            create_mode);
      int e = errno;
      if (dst_fd < 0 && e == EEXIST && !o->move_mode) {
        struct stat sb;
        // O_EXCL also refuses a symbolic link whose target is missing, which looked absent to a
        // status call that follows links. Only when the options allow it is the file opened again
        // without O_EXCL, which creates the link's target.
        if (fstatat(c.dirfd, c.relative, &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(sb.st_mode)) {
          if (!o->follow_dangling_destination) {
            report_error(0, 0, _("not writing through dangling symlink %s"),
                         q0(c.destination));
            close(src_fd);
            return false;
          }
          dst_fd = openat_safer(c.dirfd, c.relative,
                                O_WRONLY | O_CREAT | O_CLOEXEC, create_mode);
          e = errno;
        }
      }
      if (dst_fd < 0) {
        // Creating "name/" fails with EISDIR although no such directory exists; "not a directory"
        // describes the operand better.
        if (e == EISDIR && ends_in_slash(c.destination))
          e = ENOTDIR;
        report_error(0, e, _("cannot create regular file %s"),
                     q0(c.destination));
        close(src_fd);
        return false;
      }
    }
    *new_destination_made = true;
  }
  // A file that was already there keeps its own mode, so no write bit was added that would have to
  // be removed.
  if (!new_file)
    extra = 0;

  bool ok = true;
  bool cloned = false;
  if (o->copy_data && o->reflink_mode != REFLINK_NEVER) {
    // A clone covers the whole file, so success skips the data copy altogether. In automatic mode
    // most failures fall back to copying, but an I/O error or a lack of memory, space or quota
    // ends the copy.
    if (ioctl(dst_fd, FICLONE, src_fd) == 0) {
      cloned = true;
      copy_debug.reflink = COPY_DEBUG_YES;
    } else {
      int e = errno;
      if (e == EIO || e == ENOMEM || e == ENOSPC || e == EDQUOT ||
          o->reflink_mode == REFLINK_ALWAYS) {
        // Only a clone was asked for: the empty file made for it goes.
        if (o->reflink_mode == REFLINK_ALWAYS && *new_destination_made &&
            temporary.empty() && unlinkat(c.dirfd, c.relative, 0) != 0 &&
            errno != ENOENT)
          report_error(0, errno, _("cannot remove %s"), q0(c.destination));
        report_error(0, e, _("failed to clone %s from %s"), q0(c.destination),
                     q1(c.source));
        ok = false;
      } else {
        copy_debug.reflink = COPY_DEBUG_UNSUPPORTED;
      }
    }
  }

  struct stat dst_sb;
  if (ok && fstat(dst_fd, &dst_sb) != 0) {
    report_error(0, errno, _("cannot fstat %s"), q0(c.destination));
    ok = false;
  }
  // The umask may have removed the added write bit at creation, so it is put back before the
  // attributes need it.
  if (ok && extra && (dst_sb.st_mode & extra) != extra &&
      fchmod(dst_fd, (dst_sb.st_mode & 07777) | extra) != 0) {
    report_error(0, errno, _("setting permissions for %s"),
                 quote_name(c.destination));
    ok = false;
  }

  char *buffer = nullptr;
  if (ok && o->copy_data && !cloned) {
    size_t hole_size = dst_sb.st_blksize >= 1 && dst_sb.st_blksize <= 536870912
                           ? (size_t)dst_sb.st_blksize
                           : 512;
    size_t dst_io = io_size(&dst_sb);
    size_t src_io = io_size(&src_sb);
    // 1 means plain reading, 2 a source that looks sparse but whose file system cannot list its
    // data, 3 a source walked extent by extent with SEEK_DATA and SEEK_HOLE.
    int scan = 1;
    off_t data_start = 0;
    // st_blocks counts 512-byte units. A file of 1048576 bytes needs 2048 of them; with only 8 it
    // must contain holes.
    if (S_ISREG(src_sb.st_mode) &&
        (uint64_t)src_sb.st_blocks < (uint64_t)src_sb.st_size / 512) {
      data_start = lseek(src_fd, 0, SEEK_DATA);
      if (data_start >= 0)
        scan = 3;
      else if (errno == ENXIO) {
        // ENXIO here means there is no data at all. Starting at the end of the file makes the
        // extent loop do nothing, and the step after it gives the destination its size.
        scan = 3;
        data_start = src_sb.st_size;
      } else if (errno == EINVAL || errno == EOPNOTSUPP) {
        scan = 2;
        data_start = 0;
      } else {
        report_error(0, errno, _("cannot lseek %s"), q0(c.source));
        ok = false;
      }
    }
    advise_sequential(src_fd);

    size_t buffer_size;
    if (o->sparse_mode == SPARSE_ALWAYS ||
        (o->sparse_mode == SPARSE_AUTO && scan != 1)) {
      buffer_size = dst_io;
    } else {
      size_t unit = lcm_within_limit(src_io, dst_io, 2147483647);
      size_t wanted = dst_io;
      // A small file needs only its size plus one byte, rounded up to the common I/O unit: with a
      // unit of 131072, 100 bytes still give a buffer of 131072. If the rounding overflows, one
      // unit is used.
      if (S_ISREG(src_sb.st_mode) && (uint64_t)src_sb.st_size < wanted)
        wanted = (size_t)src_sb.st_size + 1;
      size_t rounded = ((wanted + unit - 1) / unit) * unit;
      buffer_size = rounded < wanted ? unit : rounded;
    }

    if (ok && scan == 3) {
      copy_debug.sparse_detection = COPY_DEBUG_EXTERNAL;
      off_t size = src_sb.st_size;
      off_t written = 0;
      bool last_hole = false;
      off_t offset = data_start;
      // At the top of each round OFFSET is the start of a data extent and WRITTEN the source
      // position up to which the destination is complete. The difference between them is the hole
      // still to be reproduced.
      while (ok && offset < size) {
        off_t hole_end = lseek(src_fd, offset, SEEK_HOLE);
        if (hole_end < 0) {
          if (errno != ENXIO) {
            report_error(0, errno, _("cannot lseek %s"), q0(c.source));
            ok = false;
            break;
          }
          // The file shrank: its data end where it now ends.
          hole_end = offset < size ? size : lseek(src_fd, 0, SEEK_END);
          if (offset >= hole_end)
            break;
        }
        // The search for the hole moved the source's offset to the end of the extent, and
        // copy_file_data reads from the current offset, so it is set back to the start of the
        // data.
        if (lseek(src_fd, offset, SEEK_SET) < 0) {
          report_error(0, errno, _("cannot lseek %s"), q0(c.source));
          ok = false;
          break;
        }
        off_t gap = offset - written;
        // With data at 0-4095 and again from 1048576, the second round has a gap of 1044480 bytes.
        // It is written as zeros when holes are unwanted and otherwise skipped, with old blocks
        // deallocated only in the always mode.
        if (gap > 0) {
          if (o->sparse_mode == SPARSE_NEVER) {
            if (!write_zero_bytes(dst_fd, gap)) {
              report_error(0, errno, _("%s: write failed"),
                           quote_with_style_colon_n(
                               0, shell_escape_quoting_style, c.destination));
              ok = false;
              break;
            }
          } else if (!make_hole(dst_fd, c.destination,
                                o->sparse_mode == SPARSE_ALWAYS, gap)) {
            ok = false;
            break;
          }
          last_hole = true;
        }
        uint64_t extent = hole_end - offset, got;
        bool hole_at_end;
        // The extent length is the read limit, so the copy does not run into the next hole. Zeros
        // inside the extent become holes only in the always mode; in the others a zero hole size
        // also leaves kernel offload open.
        if (!copy_file_data(src_fd, dst_fd, &buffer, buffer_size,
                            o->sparse_mode == SPARSE_ALWAYS ? hole_size : 0,
                            o->sparse_mode == SPARSE_ALWAYS,
                            o->reflink_mode != REFLINK_NEVER, c.source,
                            c.destination, extent, &got, &hole_at_end)) {
          ok = false;
          break;
        }
        written = offset + got;
        last_hole = hole_at_end;
        if (got < extent)
          break;  // the source shrank
        // The source may have grown since its status was taken; the larger end then counts for the
        // loop and for the final size.
        if (hole_end > size)
          size = hole_end;
        offset = lseek(src_fd, hole_end, SEEK_DATA);
        if (offset < 0) {
          // ENXIO means no data follow, so what remains up to SIZE is a hole, handled after the
          // loop.
          if (errno != ENXIO) {
            report_error(0, errno, _("cannot lseek %s"), q0(c.source));
            ok = false;
          }
          break;
        }
      }
      // Seeking past a final hole does not lengthen the destination, so its size is set here even
      // if WRITTEN has already reached SIZE. When holes are unwanted the remainder is written as
      // real zeros; in the always mode it is also deallocated, after the ftruncate, as punching
      // does not change the size.
      if (ok && (written < size || last_hole)) {
        if (o->sparse_mode == SPARSE_NEVER) {
          if (lseek(dst_fd, written, SEEK_SET) < 0 ||
              !write_zero_bytes(dst_fd, size - written)) {
            report_error(0, errno, _("failed to extend %s"),
                         q0(c.destination));
            ok = false;
          }
        } else if (ftruncate(dst_fd, size) != 0) {
          report_error(0, errno, _("failed to extend %s"), q0(c.destination));
          ok = false;
        } else if (o->sparse_mode == SPARSE_ALWAYS && written < size &&
                   fallocate(dst_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                             written, size - written) != 0 &&
                   errno != EOPNOTSUPP && errno != ENOSYS) {
          report_error(0, errno, _("error deallocating %s"),
                       q0(c.destination));
          ok = false;
        }
      }
    } else if (ok) {
      // Zero blocks are looked for if the user always wants holes, or if the source looked sparse
      // but could not say where its holes are.
      size_t holes = o->sparse_mode == SPARSE_ALWAYS ||
                             (o->sparse_mode == SPARSE_AUTO && scan == 2)
                         ? hole_size
                         : 0;
      uint64_t total;
      bool last_hole;
      ok = copy_file_data(src_fd, dst_fd, &buffer, buffer_size, holes,
                          o->sparse_mode == SPARSE_ALWAYS,
                          o->reflink_mode != REFLINK_NEVER, c.source,
                          c.destination, UINT64_MAX, &total, &last_hole);
      // TOTAL counts bytes that became holes as well, so it is the full size even though the last
      // of them were only seeked over.
      if (ok && last_hole && ftruncate(dst_fd, (off_t)total) != 0) {
        report_error(0, errno, _("failed to extend %s"), q0(c.destination));
        ok = false;
      }
    }
  }
  free(buffer);

  // Times are set after the last data write, which would otherwise replace the modification time.
  if (ok && o->preserve_timestamps) {
    struct timespec times[2] = {src_sb.st_atim, src_sb.st_mtim};
    if (set_file_times(dst_fd, c.destination, times) != 0) {
      report_error(0, errno, _("preserving times for %s"),
                   quote_name(c.destination));
      if (o->require_preservation)
        ok = false;
    }
  }
  // A change of owner can clear the set-user-ID and set-group-ID bits, so the mode is set after
  // it. If the owner could not be set these bits are dropped, because they would act for the wrong
  // user: 04755 becomes 0755.
  mode_t restore_special = S_ISUID | S_ISGID | S_ISVTX;
  if (ok && o->preserve_ownership &&
      (new_file || dst_sb.st_uid != src_sb.st_uid ||
       dst_sb.st_gid != src_sb.st_gid)) {
    int r = apply_owner(o, c.destination, c.dirfd, c.relative, dst_fd, &src_sb,
                        new_file, &dst_sb);
    if (r < 0)
      ok = false;
    else if (r == 0)
      restore_special = 0;
  }
  // Comes before the final mode, which may take away the write permission that this step needs.
  if (ok && o->preserve_xattrs &&
      !copy_extended_attributes(c.source, src_fd, c.destination, dst_fd, o) &&
      o->require_xattrs)
    ok = false;
  if (ok) {
    // One branch at most decides the final mode: the source's, the explicit one, the default for
    // new files, or, failing these, the creation mode with its temporary changes undone.
    if (o->preserve_mode || o->move_mode) {
      if (copy_permissions(c.source, src_fd, c.destination, dst_fd,
                           src_sb.st_mode & (0777 | restore_special)) != 0) {
        report_error(0, errno, _("preserving permissions for %s"),
                     quote_name(c.destination));
        if (o->require_preservation)
          ok = false;
      }
    } else if (o->set_explicit_mode) {
      if (set_permissions_from_mode(c.destination, dst_fd, o->explicit_mode) !=
          0) {
        report_error(0, errno, _("setting permissions for %s"),
                     quote_name(c.destination));
        ok = false;
      }
    } else if (o->no_preserve_mode_explicit && new_file) {
      if (set_permissions_from_mode(c.destination, dst_fd,
                                    0666 & ~cached_umask()) != 0) {
        report_error(0, errno, _("setting permissions for %s"),
                     quote_name(c.destination));
        ok = false;
      }
    } else if (extra || (c.omitted & ~cached_umask())) {
      if (fchmod(dst_fd, c.destination_mode & 0777 & ~cached_umask()) != 0) {
        report_error(0, errno, _("preserving permissions for %s"),
                     quote_name(c.destination));
        if (o->require_preservation)
          ok = false;
      }
    }
  }
  if (ok && o->finish_destination)
    o->finish_destination(dst_fd, c.destination, o);
  // Taken after the hook, so RESULT describes the file as it is finally left.
  if (ok && fstat(dst_fd, result) != 0) {
    report_error(0, errno, _("cannot fstat %s"), q0(c.destination));
    ok = false;
  }

  // Some file systems report a failed write only at close. Such a failure must be known before the
  // rename below, or a damaged copy would replace the old file.
  if (close(dst_fd) != 0 && ok) {
    report_error(0, errno, _("failed to close %s"), q0(c.destination));
    ok = false;
  }
  if (close(src_fd) != 0 && ok) {
    report_error(0, errno, _("failed to close %s"), q0(c.source));
    ok = false;
  }

  if (!temporary.empty()) {
    // The old destination goes only once its replacement is complete.
    if (ok && renameat(c.dirfd, temporary.c_str(), c.dirfd, c.relative) != 0) {
      int e = errno;
      report_error(0, e,
                   e == EACCES || e == EPERM || e == EBUSY || e == EROFS
                       ? _("cannot remove %s")
                       : _("cannot create regular file %s"),
                   q0(c.destination));
      ok = false;
    }
    // After a failure only the unfinished temporary file goes; the old destination still has its
    // name and contents.
    if (!ok)
      unlinkat(c.dirfd, temporary.c_str(), 0);
    else if (o->verbose)
      stream_printf(stdout, _("removed %s\n"), q0(c.destination));
  }

  if (ok && o->debug && o->copy_data && !o->hard_link && !o->symbolic_link)
    stream_printf(stdout,
                  "copy offload: %s, reflink: %s, sparse detection: %s\n",
                  copy_debug_word(copy_debug.offload),
                  copy_debug_word(copy_debug.reflink),
                  copy_debug_sparse_word(copy_debug.sparse_detection));
  return ok;
}

// Declared early because copy_directory and copy_recursive call each other. NEW_DESTINATION of
// zero asks for the destination to be examined, any other value takes it as absent. RENAME_ERRNO
// is -1 while no rename was tried, 0 after one that worked, and otherwise the errno of the last
// attempt.
bool copy_recursive(const char *source, const char *destination, int dirfd,
                    const char *relative, int new_destination,
                    const struct stat *parent, const ancestor *ancestors,
                    const copy_options *o, bool command_line,
                    bool *first_dir_created, bool *copy_into_self,
                    bool *rename_succeeded, int rename_errno);

// The directory branch: make the directory and copy each entry into it.
bool copy_directory(const char *source, const char *destination, int dirfd,
                    const char *relative, bool destination_exists,
                    const struct stat *dst_sb, const struct stat *src_sb,
                    mode_t dst_mode, mode_t omitted, const ancestor *ancestors,
                    const copy_options *o, bool command_line,
                    bool *first_dir_created, bool *copy_into_self,
                    int rename_errno, bool *made, mode_t *restore_dir_mode,
                    bool *restore_needed, int new_destination,
                    const struct stat *parent) {
  // A directory that is its own ancestor can only have been reached through a followed link, and
  // copying it would never end. Device and inode are compared because the path is different at
  // every turn.
  for (const ancestor *a = ancestors; a; a = a->next)
    if (a->device == src_sb->st_dev && a->inode == src_sb->st_ino) {
      report_error(0, 0, _("cannot copy cyclic symbolic link %s"),
                   q0(source));
      return false;
    }
  // Lives on this call's stack and heads the list handed to the entries, so the list always
  // describes the current path only.
  ancestor self = {ancestors, src_sb->st_dev, src_sb->st_ino};
  *made = false;
  *restore_needed = false;
  if (!destination_exists || !S_ISDIR(dst_sb->st_mode)) {
    if (mkdirat(dirfd, relative, dst_mode & ~omitted) != 0) {
      report_error(0, errno, _("cannot create directory %s"),
                   q0(destination));
      return false;
    }
    struct stat made_sb;
    if (fstatat(dirfd, relative, &made_sb, AT_SYMLINK_NOFOLLOW) != 0) {
      report_error(0, errno, _("cannot stat %s"), q0(destination));
      return false;
    }
    // A source directory of 0555 would give a directory that an ordinary user cannot fill. It
    // becomes 0755 for now, and 0555 is handed back for the caller to restore when the entries are
    // done.
    if ((made_sb.st_mode & S_IRWXU) != S_IRWXU) {
      // Entries are copied into it before its own mode is final.
      *restore_dir_mode = made_sb.st_mode & 07777;
      if (fchmodat(dirfd, relative, made_sb.st_mode | S_IRWXU, 0) != 0) {
        report_error(0, errno, _("setting permissions for %s"),
                     quote_name(destination));
        return false;
      }
      *restore_needed = true;
    }
    // Only the first directory made for an operand is recorded. If the recursion later meets it as
    // a source, as when "a" is copied to "a/b", the lookup in copy_recursive recognises it and
    // stops the endless descent.
    if (!*first_dir_created) {
      remember_copied_file(destination, made_sb.st_ino, made_sb.st_dev);
      *first_dir_created = true;
    }
    *made = true;
    if (o->verbose) {
      if (o->move_mode)
        stream_printf(stdout, _("created directory %s\n"), q0(destination));
      else {
        stream_printf(stdout, "%s -> %s", q0(source), q1(destination));
        putchar('\n');
      }
    }
  }
  // A directory on another file system is still created, like an empty mount point, but its
  // entries are not read.
  if (o->one_file_system && parent && parent->st_dev != src_sb->st_dev &&
      !command_line)
    return true;

  char *names = read_directory(source, DIRECTORY_ORDER_INODE);
  if (!names) {
    report_error(0, errno, _("cannot access %s"), q0(source));
    return false;
  }
  bool ok = true;
  copy_options child_options;
  const copy_options *co = o;
  if (o->move_mode && o->dereference_mode == DEREF_COMMAND_LINE_ARGUMENTS) {
    // Only the operand itself was to be followed. The children get a copy of the options that says
    // never, so that their files are also opened without following a link.
    child_options = *o;
    child_options.dereference_mode = DEREF_NEVER;
    co = &child_options;
  }
  // The names lie one after another, each with its terminator, and an empty name ends the list.
  for (const char *name = names; *name; name += strlen(name) + 1) {
    char *child_source = join_file_names_or_die(source, name, nullptr);
    char *child_destination =
        join_file_names_or_die(destination, name, nullptr);
    char *child_relative = join_file_names_or_die(relative, name, nullptr);
    bool local_copy_into_self = false, ignored_rename = false;
    bool child_first = *first_dir_created;
    // A failed entry clears OK but the rest are still copied. The inherited rename_errno spares
    // the children the first rename attempt: after EXDEV they are copied, after EEXIST each is
    // tried with the replacing rename.
    ok &= copy_recursive(child_source, child_destination, dirfd,
                         child_relative, new_destination, src_sb, &self, co,
                         false, &child_first, &local_copy_into_self,
                         &ignored_rename, rename_errno);
    *first_dir_created = child_first;
    free(child_source);
    free(child_destination);
    free(child_relative);
    // Going on would copy the new tree into itself, so the flag is passed up and the remaining
    // entries are left.
    if (local_copy_into_self) {
      *copy_into_self = true;
      break;
    }
  }
  free(names);
  return ok;
}

// Handles one name in stages: try a plain rename, examine both names, refuse or ask, back up or
// mark for removal, look for an earlier copy, then create by file type and set attributes. From
// the search for earlier copies on, failures go to "undo", which withdraws the table entry and the
// backup, while success goes through "finish". The order matters: no check may come after the step
// that already changed the destination it protects.
bool copy_recursive(const char *source, const char *destination, int dirfd,
                    const char *relative, int new_destination,
                    const struct stat *parent, const ancestor *ancestors,
                    const copy_options *o, bool command_line,
                    bool *first_dir_created, bool *copy_into_self,
                    bool *rename_succeeded, int rename_errno) {
  if (relative[0] == '\0')
    relative = ".";
  bool renamed = false;
  if (o->move_mode && rename_errno == -1) {
    // The no-replace rename cannot destroy anything, so it is tried before any check. EEXIST leads
    // to the checks below and then to a replacing rename.
    rename_errno = rename_no_replace(AT_FDCWD, source, dirfd, relative,
                                     RENAME_NOREPLACE) == 0
                       ? 0
                       : errno;
    if (rename_errno == 0) {
      renamed = true;
      if (rename_succeeded)
        *rename_succeeded = true;
      new_destination = -1;
      if (o->verbose) {
        fputs(_("renamed "), stdout);
        announce_copy(source, destination, nullptr);
      }
      if (o->rename_only)
        return true;
    }
  }

  bool follow = o->dereference_mode == DEREF_ALWAYS ||
                (o->dereference_mode == DEREF_COMMAND_LINE_ARGUMENTS &&
                 command_line);
  struct stat src_sb;
  // After a rename the old name is gone, so the file is examined under its new one.
  int sr = renamed ? fstatat(dirfd, relative, &src_sb, AT_SYMLINK_NOFOLLOW)
           : follow ? stat(source, &src_sb)
                    : lstat(source, &src_sb);
  if (sr != 0) {
    report_error(0, errno, _("cannot stat %s"),
                 q0(renamed ? destination : source));
    return false;
  }
  if (renamed) {
    // Moved whole: only the table of copied files needs to know.
    if (S_ISDIR(src_sb.st_mode) || src_sb.st_nlink > 1)
      remember_copied_file(destination, src_sb.st_ino, src_sb.st_dev);
    return true;
  }
  if (S_ISDIR(src_sb.st_mode) && !o->recursive) {
    report_error(0, 0,
                 o->install_mode ? _("omitting directory %s")
                                 : _("-r not specified; omitting directory %s"),
                 q0(source));
    return false;
  }

  // The same operand twice is a warning and counts as success. With backups it is allowed, as the
  // second copy then moves the first aside instead of overwriting it.
  if (command_line && o->source_set && !S_ISDIR(src_sb.st_mode)) {
    if (o->backup_type == no_backups &&
        triple_seen(o->source_set, source, &src_sb)) {
      report_error(0, 0, _("warning: source file %s specified more than once"),
                   q0(source));
      return true;
    }
    record_triple(o->source_set, source, &src_sb);
  }

  bool as_regular =
      S_ISREG(src_sb.st_mode) ||
      (o->copy_specials_as_regular && !S_ISDIR(src_sb.st_mode) &&
       !S_ISLNK(src_sb.st_mode));
  bool exists = false;
  struct stat dst_sb;
  if (new_destination == 0) {
    // A regular copy writes through a symbolic link, so the link's target is what matters.
    // Whenever the name itself is to be moved, removed or replaced, the link must be examined
    // instead.
    int flags = (!as_regular || o->move_mode || o->hard_link ||
                 o->symbolic_link || o->backup_type != no_backups ||
                 o->unlink_destination_first)
                    ? AT_SYMLINK_NOFOLLOW
                    : 0;
    if (fstatat(dirfd, relative, &dst_sb, flags) == 0)
      exists = true;
    else if (errno == ELOOP && o->unlink_after_failed_open) {
      exists = true;
      fstatat(dirfd, relative, &dst_sb, AT_SYMLINK_NOFOLLOW);
    } else if (errno != ENOENT) {
      report_error(0, errno, _("cannot stat %s"), q0(destination));
      return false;
    }
  }

  if (exists && o->interactive_mode != I_ALWAYS_NO &&
      o->interactive_mode != I_ALWAYS_SKIP &&
      src_sb.st_dev == dst_sb.st_dev && src_sb.st_ino == dst_sb.st_ino) {
    // One file under both names: refuse whatever would lose its data.
    struct stat src_l, dst_l;
    if (lstat(source, &src_l) == 0 &&
        fstatat(dirfd, relative, &dst_l, AT_SYMLINK_NOFOLLOW) == 0) {
      // Separates one directory entry spelled two ways, such as "f" and "./f", from two entries
      // for one file, such as hard links or a link and its target. The first is refused in every
      // mode.
      bool same_entry =
          src_l.st_dev == dst_l.st_dev && src_l.st_ino == dst_l.st_ino &&
          same_directory_entry(AT_FDCWD, source, dirfd, relative);
      // If "b" is a link to "a", a plain copy of "a" to "b" is refused: opening "b" would truncate
      // "a" itself. With removal first it is allowed, since only the link goes. Two hard links may
      // also go on then, as the source's name still holds the data when the destination's is
      // removed.
      bool go_on;
      if (same_entry)
        go_on = false;
      else if (o->hard_link)
        go_on = true;  // a link to the same file changes nothing
      else if (o->move_mode || o->symbolic_link)
        // Replacing the one real name by the link that led to it would
        // leave no name for the data.
        go_on = !S_ISLNK(src_l.st_mode) || S_ISLNK(dst_l.st_mode);
      else if (o->backup_type != no_backups)
        go_on = !S_ISLNK(src_l.st_mode) || S_ISLNK(dst_l.st_mode);
      else if (o->unlink_destination_first)
        go_on = S_ISLNK(dst_l.st_mode) ||
                (!S_ISLNK(src_l.st_mode) && dst_l.st_nlink > 1);
      else
        go_on = false;
      if (!go_on) {
        report_error(0, 0, _("%s and %s are the same file"), q0(source),
                     q1(destination));
        return false;
      }
    }
  }

  if (exists && !S_ISDIR(dst_sb.st_mode)) {
    if (o->update_only) {
      // Zero or more means the destination is at least as new, and the source is skipped as a
      // success. When times are preserved the source's time is truncated for the comparison, so a
      // destination that stores coarser times does not look older than the file it was copied
      // from.
      int cmp = compare_mtimes(dirfd, relative, &dst_sb, &src_sb,
                               o->preserve_timestamps ? COMPARE_TRUNCATE_SOURCE
                                                      : 0);
      if (cmp >= 0) {
        if (o->debug)
          stream_printf(stdout,
                        o->interactive_mode == I_ALWAYS_NO
                            ? _("not replacing %s\n")
                            : _("skipped %s\n"),
                        q0(destination));
        return true;
      }
    }
    // The two modes differ in their result: this one counts as a failure, the skip mode below as a
    // success.
    if (o->interactive_mode == I_ALWAYS_NO) {
      report_error(0, 0, _("not replacing %s"), q0(destination));
      return false;
    }
    if (o->interactive_mode == I_ALWAYS_SKIP) {
      if (o->debug)
        stream_printf(stdout, _("skipped %s\n"), q0(destination));
      return true;
    }
    // Without an explicit choice the question is asked only when someone is at a terminal and the
    // destination is not writable. Here a refusal returns false.
    if (o->interactive_mode == I_ASK_USER ||
        (o->interactive_mode == I_UNSPECIFIED && o->stdin_is_terminal &&
         !S_ISLNK(dst_sb.st_mode) && !effective_user_is_root() &&
         faccessat(dirfd, relative, W_OK, AT_EACCESS) != 0)) {
      if (!confirm_overwrite(o, destination, dirfd, relative, &dst_sb)) {
        if (o->debug)
          stream_printf(stdout, _("skipped %s\n"), q0(destination));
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
    if (!S_ISDIR(dst_sb.st_mode) && S_ISDIR(src_sb.st_mode)) {
      if (o->move_mode)
        report_error(0, 0, _("cannot move directory onto non-directory: %s -> %s"),
                     q0(source), q1(destination));
      else
        report_error(0, 0,
                     _("cannot overwrite non-directory %s with directory %s"),
                     q0(destination), q1(source));
      return false;
    }
    // Two operands with the same last component, "a/x" and "b/x" copied into "d", would leave only
    // the second. Numbered backups are exempt because every version then keeps a name.
    if (command_line && o->backup_type != numbered_backups &&
        triple_seen(o->destination_set, destination, &dst_sb)) {
      report_error(0, 0, _("will not overwrite just-created %s with %s"),
                   q0(destination), q1(source));
      return false;
    }
    // Unlike the check before it, this one also holds inside a recursion. Following a link that an
    // earlier operand put there would send the data to whatever the link names.
    if (o->destination_set && !o->move_mode && o->backup_type == no_backups &&
        S_ISLNK(dst_sb.st_mode) &&
        triple_seen(o->destination_set, destination, &dst_sb)) {
      report_error(0, 0, _("will not copy %s through just-created symlink %s"),
                   q0(source), q1(destination));
      return false;
    }
  }

  char *backup = nullptr;
  // Whether the destination is to be replaced (removed first for other
  // types, written beside and renamed over for regular copies).
  bool remove_destination = false;
  if (exists && !S_ISDIR(dst_sb.st_mode)) {
    if (o->backup_type != no_backups && !is_dot_or_dot_dot_name(source)) {
      // Copying "f~" to "f" with the suffix "~" is such a case: moving "f" aside would rename it
      // over "f~", the very file to be read. Numbered backups take a fresh name and need no test.
      if (o->backup_type != numbered_backups) {
        // The simple backup name of the destination naming the source
        // itself: the backup would replace what is being copied.
        const char *src_base = last_name_component(source);
        const char *dst_base = last_name_component(relative);
        std::string backup_base =
            std::string(dst_base, strcspn(dst_base, "/")) + get_backup_suffix();
        struct stat backup_sb;
        if (backup_base == std::string(src_base, strcspn(src_base, "/")) &&
            fstatat(dirfd,
                    (std::string(relative, dst_base - relative) + backup_base)
                        .c_str(),
                    &backup_sb, 0) == 0 &&
            backup_sb.st_dev == src_sb.st_dev &&
            backup_sb.st_ino == src_sb.st_ino) {
          report_error(0, 0,
                       o->move_mode
                           ? _("backing up %s might destroy source;  %s not moved")
                           : _("backing up %s might destroy source;  %s not copied"),
                       q0(destination), q1(source));
          return false;
        }
      }
      // Returns a name that this function frees. Null with ENOENT means the destination has
      // vanished by itself; in both cases the name is now free.
      backup = rename_to_backup(dirfd, relative, o->backup_type);
      if (!backup && errno != ENOENT) {
        report_error(0, errno, _("cannot backup %s"), q0(destination));
        return false;
      }
      exists = false;
    } else if (o->unlink_destination_first ||
               (o->copy_data &&
                ((o->preserve_links && dst_sb.st_nlink > 1) ||
                 (o->dereference_mode == DEREF_NEVER &&
                  !S_ISREG(src_sb.st_mode))))) {
      // Writing in place would also change the other names of a multiply linked destination, which
      // breaks the link structure being preserved. A source that is not a regular file needs a
      // free name, since its copy is created, not written into.
      remove_destination = true;
    }
  }

  if (o->move_mode && rename_errno == EEXIST) {
    // The name was taken at the first try; the checks above let it be
    // replaced (or a backup moved it away).
    if (renameat(AT_FDCWD, source, dirfd, relative) == 0) {
      if (o->verbose) {
        fputs(_("renamed "), stdout);
        announce_copy(source, destination,
                      backup ? shown_backup_name(destination, relative, backup)
                                   .c_str()
                             : nullptr);
      }
      if (rename_succeeded)
        *rename_succeeded = true;
      free(backup);
      return true;
    }
    rename_errno = errno;
    // A non-empty destination directory can be reported under either errno; both mean the same
    // here.
    if ((rename_errno == ENOTEMPTY || rename_errno == EEXIST) &&
        S_ISDIR(src_sb.st_mode))
      rename_errno = EEXIST;  // merged entry by entry below
  }
  if (o->move_mode && rename_errno != 0 && rename_errno != EEXIST) {
    if (rename_errno == EXDEV) {
      if (o->no_cross_device_copy) {
        report_error(0, rename_errno, _("cannot move %s to %s"), q0(source),
                     q1(destination));
        free(backup);
        return false;
      }
      // The copy that replaces the rename must start from a free name, so that it neither writes
      // into the old file nor follows an old link.
      if (exists && !S_ISDIR(dst_sb.st_mode)) {
        if (unlinkat(dirfd, relative, 0) != 0 && errno != ENOENT) {
          report_error(0, errno,
                       _("inter-device move failed: %s to %s; unable to "
                         "remove target"),
                       q0(source), q1(destination));
          free(backup);
          return false;
        }
        exists = false;
        remove_destination = false;
      }
    } else if (rename_errno == EINVAL) {
      report_error(0, 0, _("cannot move %s to a subdirectory of itself, %s"),
                   q0(top_level_source), q1(top_level_destination));
      *copy_into_self = true;
      free(backup);
      return true;
    } else {
      if (rename_errno == ENOTDIR || rename_errno == EISDIR)
        report_error(0, rename_errno, _("cannot overwrite %s"),
                     q0(destination));
      else
        report_error(0, rename_errno, _("cannot move %s to %s"), q0(source),
                     q1(destination));
      free(backup);
      return false;
    }
  }

  // Hard links among the copies, and directories copied into themselves.
  const char *earlier = nullptr;
  bool remembered = false;
  // Files with one link matter only when links are followed, because two symbolic links may then
  // lead to the same file. REMEMBERED says that this call added the entry, so that "undo"
  // withdraws its own entry and no older one.
  if (o->preserve_links && !o->hard_link && !S_ISDIR(src_sb.st_mode) &&
      (src_sb.st_nlink > 1 || follow)) {
    earlier = remember_copied_file(destination, src_sb.st_ino, src_sb.st_dev);
    remembered = !earlier;
  } else if ((o->recursive || o->move_mode) && S_ISDIR(src_sb.st_mode)) {
    // Operand directories are recorded, so that a second mention is noticed. Those below them are
    // only looked up, which keeps the table from growing with every directory of a tree.
    earlier = command_line
                  ? remember_copied_file(destination, src_sb.st_ino,
                                         src_sb.st_dev)
                  : lookup_copied_file(src_sb.st_ino, src_sb.st_dev);
    remembered = command_line && !earlier;
  }

  bool ok = true;
  bool made_new = false;
  mode_t dst_mode = o->set_explicit_mode ? o->explicit_mode
                                         : src_sb.st_mode & 07777;
  // With ownership to be set, group and others get nothing until the owner is right. Otherwise a
  // directory withholds only their write permission while it is being filled: 0775 starts as 0755.
  mode_t omitted = o->preserve_ownership ? (mode_t)077
                   : S_ISDIR(src_sb.st_mode) ? (mode_t)022
                                             : (mode_t)0;
  bool dir_made = false, restore_needed = false;
  mode_t restore_dir_mode = 0;
  std::string shown_backup;
  if (backup)
    shown_backup = shown_backup_name(destination, relative, backup);

  // Regular copies are kept apart because they handle an unwanted destination themselves, by
  // writing beside it; the other types need it unlinked beforehand.
  bool regular_dispatch = !o->symbolic_link && !o->hard_link && as_regular &&
                          !(earlier && !S_ISDIR(src_sb.st_mode));
  if (earlier && S_ISDIR(src_sb.st_mode)) {
    if (same_name(source, earlier)) {
      // The source is a directory this run made.
      report_error(0, 0, _("cannot copy a directory, %s, into itself, %s"),
                   q0(top_level_source), q1(top_level_destination));
      *copy_into_self = true;
      ok = false;
      goto undo;
    }
    // The same source for the same destination means the operand was repeated; it is already
    // copied, so this is a warning and a success.
    if (same_name(destination, earlier)) {
      report_error(0, 0,
                   _("warning: source directory %s specified more than once"),
                   q0(source));
      free(backup);
      return true;
    }
    if (o->hard_link) {
      report_error(0, 0, _("will not create hard link %s to directory %s"),
                   q0(destination), q1(earlier));
      ok = false;
      goto undo;
    }
    // Reached again through a symbolic link: the ancestry check below
    // stops a cycle.
    earlier = nullptr;
  }

  // A regular copy is left out here, so that its old destination survives until the new one is
  // complete.
  if (remove_destination && !regular_dispatch) {
    if (unlinkat(dirfd, relative, 0) != 0 && errno != ENOENT) {
      report_error(0, errno, _("cannot remove %s"), q0(destination));
      ok = false;
      goto undo;
    }
    if (o->verbose)
      stream_printf(stdout, _("removed %s\n"), q0(destination));
    exists = false;
    remove_destination = false;
  }

  if (o->verbose && !o->move_mode && !S_ISDIR(src_sb.st_mode))
    announce_copy(source, destination, backup ? shown_backup.c_str() : nullptr);

  // The data were copied under another name in this run. If "a" and "b" are links to one file and
  // "a" has become "d/a", then "d/b" is made as a link to "d/a". EARLIER is a name relative to the
  // working directory, hence AT_FDCWD.
  if (earlier && !S_ISDIR(src_sb.st_mode)) {
    ok = create_hard_link(earlier, AT_FDCWD, earlier, destination, dirfd,
                          relative, true, o->verbose,
                          o->dereference_mode != DEREF_NEVER);
    goto finish;
  }

  if (o->symbolic_link) {
    size_t dir_length = directory_part_length(destination);
    // A relative link text is resolved from the directory that holds the link, while SOURCE was
    // given relative to the working directory. "f" linked as "l" or "./l" agrees with both; "f"
    // linked as "d/l" would point to "d/f" and is refused.
    if (source[0] != '/' && dir_length > 0 &&
        !(dir_length == 1 && destination[0] == '.')) {
      report_error(0, 0,
                   _("%s: can make relative symbolic links only in current "
                     "directory"),
                   q0(destination));
      ok = false;
      goto undo;
    }
    int r = force_symlink_at(source, dirfd, relative,
                             o->unlink_after_failed_open, -1);
    if (r > 0) {
      report_error(0, r, _("cannot create symbolic link %s to %s"),
                   q0(destination), q1(source));
      ok = false;
      goto undo;
    }
    made_new = true;
    goto finish;
  }
  if (o->hard_link) {
    ok = create_hard_link(source, AT_FDCWD, source, destination, dirfd,
                          relative,
                          o->unlink_after_failed_open ||
                              o->interactive_mode == I_ASK_USER,
                          o->verbose,
                          o->dereference_mode == DEREF_COMMAND_LINE_ARGUMENTS ||
                              o->dereference_mode == DEREF_ALWAYS);
    if (!ok)
      goto undo;
    goto finish;
  }
  if (regular_dispatch) {
    // DESTINATION_ABSENT reflects what is known after any backup or unlink above, so a destination
    // that was moved aside is created afresh.
    regular_copy c = {source,  destination, dirfd,
                      relative, &src_sb,    dst_mode,
                      omitted, !exists,     remove_destination};
    struct stat made_sb;
    bool created;
    ok = copy_regular_file(c, o, &created, &made_sb);
    if (!ok)
      goto undo;
    goto finish;
  }
  if (S_ISFIFO(src_sb.st_mode)) {
    // If the general call fails, the dedicated FIFO call gets a second chance before anything is
    // reported.
    if (mknodat(dirfd, relative, S_IFIFO | (dst_mode & ~omitted), 0) != 0 &&
        mkfifoat(dirfd, relative, dst_mode & ~omitted) != 0) {
      report_error(0, errno, _("cannot create fifo %s"), q0(destination));
      ok = false;
      goto undo;
    }
    made_new = true;
  } else if (S_ISBLK(src_sb.st_mode) || S_ISCHR(src_sb.st_mode) ||
             S_ISSOCK(src_sb.st_mode)) {
    if (mknodat(dirfd, relative,
                (src_sb.st_mode & S_IFMT) | (dst_mode & ~omitted),
                src_sb.st_rdev) != 0) {
      report_error(0, errno, _("cannot create special file %s"),
                   q0(destination));
      ok = false;
      goto undo;
    }
    made_new = true;
  } else if (S_ISLNK(src_sb.st_mode)) {
    // The text is carried over unchanged, so a relative link may lead elsewhere from its new
    // place.
    char *text = read_link_text(source, src_sb.st_size);
    if (!text) {
      report_error(0, errno, _("cannot read symbolic link %s"), q0(source));
      ok = false;
      goto undo;
    }
    int r = force_symlink_at(text, dirfd, relative,
                             o->unlink_after_failed_open, -1);
    // In update mode a link that already holds the same text counts as up to date.
    if (r > 0 && o->update_only && r == EEXIST) {
      char *existing = read_link_text_at(dirfd, relative, 0);
      if (existing && strcmp(existing, text) == 0)
        r = 0;
      free(existing);
    }
    free(text);
    if (r > 0) {
      report_error(0, r, _("cannot create symbolic link %s"), q0(destination));
      ok = false;
      goto undo;
    }
    // Owner and times are set on the link itself, hence AT_SYMLINK_NOFOLLOW; following would
    // change the target. The link then goes straight to "finish", as it has no mode to set.
    if (o->preserve_ownership &&
        fchownat(dirfd, relative, src_sb.st_uid, src_sb.st_gid,
                 AT_SYMLINK_NOFOLLOW) != 0 &&
        !chown_failure_is_ok(o)) {
      report_error(0, errno, _("failed to preserve ownership for %s"),
                   quote_name(destination));
      if (o->require_preservation) {
        ok = false;
        goto undo;
      }
    }
    if (o->preserve_timestamps) {
      struct timespec times[2] = {src_sb.st_atim, src_sb.st_mtim};
      if (utimensat(dirfd, relative, times, AT_SYMLINK_NOFOLLOW) != 0) {
        report_error(0, errno, _("preserving times for %s"),
                     quote_name(destination));
        if (o->require_preservation) {
          ok = false;
          goto undo;
        }
      }
    }
    goto finish;
  } else if (S_ISDIR(src_sb.st_mode)) {
    ok = copy_directory(source, destination, dirfd, relative, exists, &dst_sb,
                        &src_sb, dst_mode, omitted, ancestors, o, command_line,
                        first_dir_created, copy_into_self, rename_errno,
                        &dir_made, &restore_dir_mode, &restore_needed,
                        new_destination, parent);
    made_new = dir_made;
    // If only some entries failed, a directory made here still goes through the attribute step,
    // which among other things restores a widened mode. OK stays false, so the result is a failure
    // all the same.
    if (!ok && !dir_made)
      goto undo;
  } else {
    report_error(0, 0, _("%s has unknown file type"), q0(source));
    ok = false;
    goto undo;
  }

  // Attributes of what was made (not for symbolic links and hard links).
  {
    bool attributes_ok = true;
    // For a directory this must wait until its entries are in place, since creating each one
    // updates its modification time.
    if (o->preserve_timestamps) {
      struct timespec times[2] = {src_sb.st_atim, src_sb.st_mtim};
      if (utimensat(dirfd, relative, times, 0) != 0) {
        report_error(0, errno, _("preserving times for %s"),
                     quote_name(destination));
        if (o->require_preservation)
          attributes_ok = false;
      }
    }
    mode_t special = S_ISUID | S_ISGID | S_ISVTX;
    if (o->preserve_ownership &&
        (made_new || dst_sb.st_uid != src_sb.st_uid ||
         dst_sb.st_gid != src_sb.st_gid)) {
      int r = apply_owner(o, destination, dirfd, relative, -1, &src_sb,
                          made_new, &dst_sb);
      if (r < 0)
        attributes_ok = false;
      else if (r == 0)
        special = 0;
    }
    std::string full = relative;
    // The calls that take a plain path resolve it from the working directory. RELATIVE serves them
    // only when it is relative to that directory or absolute; otherwise the user's spelling of the
    // destination is used.
    if (dirfd != AT_FDCWD && relative[0] != '/')
      full = destination;
    if (o->preserve_xattrs &&
        !copy_extended_attributes(source, -1, full.c_str(), -1, o) &&
        o->require_xattrs)
      attributes_ok = false;
    if (o->preserve_mode || o->move_mode) {
      if (copy_permissions(source, -1, full.c_str(), -1,
                           src_sb.st_mode & (0777 | special)) != 0) {
        report_error(0, errno, _("preserving permissions for %s"),
                     quote_name(destination));
        if (o->require_preservation)
          attributes_ok = false;
      }
      // The final mode is decided, so the saved temporary one must not be put back over it. The
      // same holds in the other branches.
      restore_needed = false;
    } else if (o->set_explicit_mode) {
      if (set_permissions_from_mode(full.c_str(), -1, o->explicit_mode) != 0) {
        report_error(0, errno, _("setting permissions for %s"),
                     quote_name(destination));
        attributes_ok = false;
      }
      restore_needed = false;
    } else if (o->no_preserve_mode_explicit && made_new) {
      mode_t m = (S_ISDIR(src_sb.st_mode) ? 0777 : 0666) & ~cached_umask();
      if (set_permissions_from_mode(full.c_str(), -1, m) != 0) {
        report_error(0, errno, _("setting permissions for %s"),
                     quote_name(destination));
        attributes_ok = false;
      }
      restore_needed = false;
    } else if (made_new && (omitted & ~cached_umask())) {
      if (fchmodat(dirfd, relative,
                   (dst_mode & (0777 | special)) & ~cached_umask(), 0) != 0) {
        report_error(0, errno, _("preserving permissions for %s"),
                     quote_name(destination));
        if (o->require_preservation)
          attributes_ok = false;
      }
      restore_needed = false;
    }
    // Only a directory whose mode was widened for filling and that no branch above has settled
    // gets here.
    if (restore_needed &&
        fchmodat(dirfd, relative, restore_dir_mode, 0) != 0) {
      report_error(0, errno, _("preserving permissions for %s"),
                   quote_name(destination));
      if (o->require_preservation)
        attributes_ok = false;
    }
    ok = ok && attributes_ok;
  }

finish:
  if (ok) {
    if (command_line && o->destination_set) {
      struct stat made_sb;
      // The link itself is recorded, not its target, so that a later operand about to write
      // through it is recognised.
      if (fstatat(dirfd, relative, &made_sb, AT_SYMLINK_NOFOLLOW) == 0)
        record_triple(o->destination_set, destination, &made_sb);
    }
    // For a directory only the empty shell is removed: each entry was removed by its own call. A
    // failure leaves both copies in place and is reported as a failure of the move.
    if (o->move_mode && !*copy_into_self) {
      // Moved across devices: the source goes once its copy is complete.
      int flags = S_ISDIR(src_sb.st_mode) ? AT_REMOVEDIR : 0;
      if (unlinkat(AT_FDCWD, source, flags) != 0 && errno != ENOENT) {
        report_error(0, errno, _("cannot remove %s"), q0(source));
        ok = false;
      } else if (o->verbose) {
        stream_printf(stdout, _("removed %s\n"), q0(source));
      }
    }
    free(backup);
    return ok;
  }

undo:
  // Otherwise a later link to the same source would be made from a copy that does not exist.
  if (remembered)
    forget_created_file(src_sb.st_ino, src_sb.st_dev);
  // Gives the old file its name again, replacing whatever the failed copy left under it.
  if (backup) {
    if (renameat(dirfd, backup, dirfd, relative) != 0)
      report_error(0, errno, _("cannot un-backup %s"), q0(destination));
    else if (o->verbose)
      stream_printf(stdout, _("%s -> %s (unbackup)\n"),
                    q0(shown_backup.c_str()), q1(destination));
  }
  free(backup);
  return false;
}

} // namespace

// Call before setting individual options, since it clears all of them. A rename_errno of -1 makes
// a move start with its own rename attempt; a caller that has already tried one stores the outcome
// instead.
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
  // Checked in every build: an optimised one must not copy with options
  // that contradict each other.
  if (!valid_options(options)) {
    fputs("src/copy: valid_options: copy options contradict each other\n",
          stderr);
    abort();
  }
  *copy_into_self = false;
  if (rename_succeeded)
    *rename_succeeded = false;
  // Kept for messages deep in the recursion, which name the operands the user typed. They make the
  // function unsuitable for two threads at once.
  top_level_source = source;
  top_level_destination = destination;
  bool first_dir_created = false;
  return copy_recursive(source, destination, dirfd, relative_name,
                        destination_known_absent ? 1 : 0, nullptr, nullptr,
                        options, true, &first_dir_created, copy_into_self,
                        rename_succeeded, options->rename_errno);
}

void init_destination_set(copy_options *options) {
  options->destination_set = create_destination_triple_set();
}

void init_source_set(copy_options *options) {
  options->source_set = create_source_triple_set();
}

// Reads errno, so it has to be called directly after the failed change of owner, before anything
// else can alter it.
bool chown_failure_is_ok(const copy_options *options) {
  return (errno == EPERM || errno == EINVAL) && !options->chown_privileged;
}

bool effective_user_is_root() {
  // The answer is kept from the first call on, so a later change of the effective user is not
  // noticed.
  static int cached = -1;
  if (cached < 0)
    cached = geteuid() == 0;
  return cached;
}

mode_t current_umask() {
  static mode_t cached;
  static bool known;
  if (!known) {
    // The umask can only be read by setting it, so it is zero for a moment and then restored.
    // Caching limits that to the first call; a file created by another thread in that moment would
    // get its full mode.
    cached = umask(0);
    umask(cached);
    known = true;
  }
  return cached;
}
