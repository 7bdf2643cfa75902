// The copy engine: copies one source name to one destination name under a
// copy_options record.
#pragma once

#include <stdbool.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "backups.h"
#include "hash.h"

enum { SPARSE_NEVER = 1, SPARSE_AUTO = 2, SPARSE_ALWAYS = 3 };
enum { REFLINK_NEVER = 0, REFLINK_AUTO = 1, REFLINK_ALWAYS = 2 };

enum {
  DEREF_NEVER = 2,                // never follow symbolic links
  DEREF_COMMAND_LINE_ARGUMENTS = 3,
  DEREF_ALWAYS = 4,
};

enum {
  I_ALWAYS_NO = 2,      // never replace, and say so
  I_ALWAYS_SKIP = 3,    // never replace, silently
  I_ASK_USER = 4,
  I_UNSPECIFIED = 5,    // ask only for unwritable destinations on a terminal
};

struct copy_options;

// Called by the regular-file copy with the open, fully written destination
// before it is closed and put in place, so that the caller's owner and mode
// are set through the descriptor rather than again by name afterwards (a
// name can be swapped for a link in a directory others can write to).
typedef void (*copy_finish_hook)(int fd, const char *destination,
                                 const copy_options *options);

struct copy_options {
  backup_mode backup_type;
  int dereference_mode;
  int interactive_mode;
  int sparse_mode;
  mode_t explicit_mode;
  bool copy_specials_as_regular;
  bool unlink_destination_first;
  bool unlink_after_failed_open;
  bool hard_link;
  bool move_mode;
  bool no_cross_device_copy;
  bool install_mode;
  bool chown_privileged;
  bool owner_privileged;
  bool one_file_system;
  bool preserve_ownership;
  bool preserve_mode;
  bool preserve_timestamps;
  bool no_preserve_mode_explicit;
  void *security_context_handle;
  bool preserve_links;
  bool copy_data;
  bool require_preservation;
  bool preserve_security_context;
  bool require_security_context;
  bool preserve_xattrs;
  bool require_xattrs;
  bool quiet_xattr_errors;
  bool recursive;
  bool set_explicit_mode;
  bool symbolic_link;
  bool update_only;
  bool verbose;
  bool debug;
  bool stdin_is_terminal;
  bool follow_dangling_destination;
  bool rename_only;
  int rename_errno;
  int reflink_mode;
  hash_table *destination_set;
  hash_table *source_set;
  // Not null: run on the destination descriptor of each regular file
  // (see copy_finish_hook).
  copy_finish_hook finish_destination;
};

// Zero-fills OPTIONS, sets rename_errno to -1 and the two privilege flags
// from the effective user id.
void reset_copy_options(copy_options *options);

// Copies SOURCE to DESTINATION (RELATIVE_NAME inside DIRFD).  Reports its
// own failures and returns false for them.  An existing regular
// destination is replaced only once its new copy is complete: the copy is
// written beside it under a temporary name and renamed over it.
bool copy_to_destination(const char *source, const char *destination,
                         int dirfd, const char *relative_name,
                         bool destination_known_absent,
                         const copy_options *options, bool *copy_into_self,
                         bool *rename_succeeded);

// Create the sets of (device, inode, name) triples that remember which
// destinations this run wrote and which sources it read.
void init_destination_set(copy_options *options);
void init_source_set(copy_options *options);

// True when errno is EPERM or EINVAL and ownership changes are not expected
// to work.
bool chown_failure_is_ok(const copy_options *options);

bool effective_user_is_root();
mode_t current_umask();
