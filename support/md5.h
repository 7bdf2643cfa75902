// MD5 digests (RFC 1321) of memory blocks and streams, with an incremental
// context for callers that feed their data in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct md5_context {
  uint32_t state_a, state_b, state_c, state_d;
  uint32_t total[2];  // bytes processed, low word first
  uint32_t buffer_length;
  alignas(uint32_t) unsigned char buffer[128];
};

void md5_init_context(md5_context *ctx);
// Compresses LENGTH / 64 whole blocks; LENGTH is a multiple of 64 and DATA
// 32-bit aligned.
void md5_absorb_blocks(const void *data, size_t length, md5_context *ctx);
// Feeds bytes of any length and alignment.
void md5_absorb_bytes(const void *data, size_t length, md5_context *ctx);
// Pads, writes the 16-byte digest into RESULT and returns RESULT.
void *md5_finish(md5_context *ctx, void *result);
// The state as it stands, as a digest (no padding); returns RESULT.
void *md5_read_digest(const md5_context *ctx, void *result);

// The digest of LENGTH bytes; returns RESULT.
void *md5_digest_buffer(const void *data, size_t length, void *result);
// The digest of the rest of STREAM, read in 4096-byte blocks: 0, or 1 after
// a read error (RESULT untouched).  The stream stays open.
int md5_digest_stream(FILE *stream, void *result);
