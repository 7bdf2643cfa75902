// Permission modes kept in agreement with access-control lists, copying of
// permissions from a source, and copying of extended attributes.
#pragma once

#include <sys/types.h>

struct copy_options;

// Sets NAME's (or FD's, when not -1) permission bits to MODE and makes its
// access ACL match them; a directory loses its default ACL.  0 or -1.
int set_permissions_from_mode(const char *name, int fd, mode_t mode);
// MODE, then the ACLs of the source.  0 or -1.
int copy_permissions(const char *source, int source_fd,
                     const char *destination, int destination_fd, mode_t mode);
// The extended attributes the options ask for; errors are reported at the
// level the options give.
bool copy_extended_attributes(const char *source, int source_fd,
                              const char *destination, int destination_fd,
                              const copy_options *options);

bool acl_errno_means_unsupported(int errnum);
// 1 when some entry is other than owner, owning group and others; 0; -1.
int access_acl_is_nontrivial(void *acl);
int chmod_or_fchmod(const char *name, int fd, mode_t mode);
