/*
 * Applies permission modes through libacl and copies permissions and extended attributes through
 * libattr, using plain chmod where a filesystem rejects ACLs. Both copies hand libattr a filter
 * callback that picks the attributes to take over. The extended-attribute copy also passes an
 * error_context whose callbacks quote names and report errors. Those callbacks learn how much to
 * report from a static level, which therefore has to be set before the copy starts.
 */
#include "permissions.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include "copy.h"
#include "diagnostics.h"
#include "quote.h"

namespace {

struct permission_context {
  mode_t mode;
  acl_t access_acl;
  acl_t default_acl;
  bool acls_not_supported;
};

void free_context(permission_context *c) {
  if (c->access_acl)
    acl_free(c->access_acl);
  if (c->default_acl)
    acl_free(c->default_acl);
}

// Which attribute errors a copy reports.
enum { REPORT_ALL, REPORT_UNEXPECTED, REPORT_NONE } xattr_report_level;

// errno is read before any other work, since later calls may change it. The middle level drops
// EOPNOTSUPP and ENODATA, which mean that the filesystem has no such attributes or that one is
// absent.
void xattr_error(struct error_context *, const char *format, ...) {
  int errnum = errno;
  if (xattr_report_level == REPORT_NONE)
    return;
  if (xattr_report_level == REPORT_UNEXPECTED &&
      (errnum == EOPNOTSUPP || errnum == ENODATA))
    return;
  va_list args;
  va_start(args, format);
  report_error_formatted(0, errnum, format, args);
  va_end(args);
}

// The text lies in quoting slot 0 and lasts until the next use of that slot. quote_in_slot puts
// errno back, so quoting a name before xattr_error runs does not disturb the error it reads.
const char *xattr_quote(struct error_context *, const char *name) {
  return quote_with_style(shell_escape_always_quoting_style, name);
}

// The quoting uses reusable slots: nothing to release.
void xattr_quote_free(struct error_context *, const char *) {}

int permissions_only(const char *name, struct error_context *ctx) {
  return attr_copy_action(name, ctx) == ATTR_ACTION_PERMISSIONS;
}

int all_but_selinux(const char *name, struct error_context *ctx) {
  // 16 is the length of "security.selinux", so longer names that begin with it are left out too.
  if (strncmp(name, "security.selinux", 16) == 0)
    return 0;
  return attr_copy_check_permissions(name, ctx);
}

} // namespace

bool acl_errno_means_unsupported(int errnum) {
  return errnum == EBUSY || errnum == EINVAL || errnum == ENOSYS ||
         errnum == EOPNOTSUPP;
}

// Owner, owning group and others say no more than the mode bits do. A named user, a named group or
// a mask entry makes the answer 1.
int access_acl_is_nontrivial(void *acl) {
  acl_entry_t entry;
  int got = acl_get_entry((acl_t)acl, ACL_FIRST_ENTRY, &entry);
  while (got == 1) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) < 0)
      return -1;
    if (tag != ACL_USER_OBJ && tag != ACL_GROUP_OBJ && tag != ACL_OTHER)
      return 1;
    got = acl_get_entry((acl_t)acl, ACL_NEXT_ENTRY, &entry);
  }
  return got < 0 ? -1 : 0;
}

int chmod_or_fchmod(const char *name, int fd, mode_t mode) {
  return fd != -1 ? fchmod(fd, mode) : chmod(name, mode);
}

int set_permissions_from_mode(const char *name, int fd, mode_t mode) {
  permission_context c = {mode, nullptr, nullptr, false};
  bool mode_applied = false;
  int result;
  // ACLs hold no special bits: those need the mode call, made first so
  // that the ACL call cannot clear them.
  if (mode & (S_ISUID | S_ISGID | S_ISVTX)) {
    if (chmod_or_fchmod(name, fd, mode) != 0)
      return -1;
    mode_applied = true;
  }
  c.access_acl = acl_from_mode(mode);
  if (!c.access_acl)
    return -1;
  int r = fd != -1 ? acl_set_fd(fd, c.access_acl)
                   : acl_set_file(name, ACL_TYPE_ACCESS, c.access_acl);
  if (r == 0) {
    // MODE must carry its file-type bits for this to happen: a bare 0755 leaves a directory's
    // default ACL in place. Filesystems without default ACLs count as success.
    result = S_ISDIR(mode) && name ? acl_delete_def_file(name) : 0;
    if (result != 0 && acl_errno_means_unsupported(errno))
      result = 0;
  } else if (!acl_errno_means_unsupported(errno)) {
    result = -1;
  } else {
    c.acls_not_supported = true;
    result = mode_applied ? 0 : chmod_or_fchmod(name, fd, mode);
  }
  // acl_free may change errno, and the caller needs the value from the failed call.
  int saved = errno;
  free_context(&c);
  errno = saved;
  return result;
}

int copy_permissions(const char *source, int source_fd,
                     const char *destination, int destination_fd,
                     mode_t mode) {
  // The mode goes first because chmod on a file with an extended ACL rewrites its mask entry,
  // which would alter ACLs already copied.
  if (chmod_or_fchmod(destination, destination_fd, mode) != 0)
    return -1;
  if (source_fd > 0 && destination_fd > 0)
    return attr_copy_fd(source, source_fd, destination, destination_fd,
                        permissions_only, nullptr);
  return attr_copy_file(source, destination, permissions_only, nullptr);
}

bool copy_extended_attributes(const char *source, int source_fd,
                              const char *destination, int destination_fd,
                              const copy_options *options) {
  if (!options->copy_data || options->require_xattrs)
    xattr_report_level = REPORT_ALL;
  else if (options->quiet_xattr_errors)
    xattr_report_level = REPORT_NONE;
  else
    xattr_report_level = REPORT_UNEXPECTED;
  struct error_context ctx = {xattr_error, xattr_quote, xattr_quote_free};
  // With a null filter libattr applies its own default check, attr_copy_check_permissions, which
  // all_but_selinux also ends in.
  int (*filter)(const char *, struct error_context *) =
      options->preserve_security_context || options->security_context_handle
          ? all_but_selinux
          : nullptr;
  int r = source_fd < 0 || destination_fd < 0
              ? attr_copy_file(source, destination, filter, &ctx)
              : attr_copy_fd(source, source_fd, destination, destination_fd,
                             filter, &ctx);
  // The report level affects messages only: a failure that was kept quiet still gives false.
  return r == 0;
}
