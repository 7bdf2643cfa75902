// Moving file data: kernel copy offload, reads and writes through one
// buffer, and holes made where the data are zeros.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Debug states of the file being copied, printed by install --debug.
enum copy_debug_value {
  COPY_DEBUG_UNKNOWN = 0,
  COPY_DEBUG_NO = 1,
  COPY_DEBUG_YES = 2,
  COPY_DEBUG_EXTERNAL = 3,
  COPY_DEBUG_EXTERNAL_INTERNAL = 4,
  COPY_DEBUG_AVOIDED = 5,
  COPY_DEBUG_UNSUPPORTED = 6,
};
struct copy_debug_states {
  int offload;
  int reflink;
  int sparse_detection;
};
extern copy_debug_states copy_debug;
// The words for an offload or reflink state, and for a sparse state.
const char *copy_debug_word(int state);
const char *copy_debug_sparse_word(int state);

// Copies at most MAX_BYTES (UINT64_MAX: to end of file) from SRC to DST.
// HOLE_SIZE non-zero turns all-zero blocks of that size into holes (made
// by seeking, and deallocated with PUNCH).  *BUFFER is allocated on first
// use.  Reports its failures.
bool copy_file_data(int src, int dst, char **buffer, size_t buffer_size,
                    size_t hole_size, bool punch, bool allow_offload,
                    const char *source_name, const char *destination_name,
                    uint64_t max_bytes, uint64_t *total_read,
                    bool *last_write_made_hole);
bool make_hole(int fd, const char *name, bool punch, uint64_t length);
bool write_zero_bytes(int fd, uint64_t length);
ssize_t copy_file_range_gated(int in, off_t *in_offset, int out,
                              off_t *out_offset, size_t length,
                              unsigned flags);
// Whether a kernel of RELEASE has a copy offload worth asking.
bool offload_release_usable(const char *release);
size_t lcm_within_limit(size_t a, size_t b, size_t limit);
size_t read_fully(int fd, void *buffer, size_t length);
size_t write_fully(int fd, const void *buffer, size_t length);
ssize_t read_retrying(int fd, void *buffer, size_t length);
ssize_t write_retrying(int fd, const void *buffer, size_t length);
void advise_sequential(int fd);
