// MD5: the four rounds of RFC 1321 over 64-byte blocks, with a staging
// buffer for tails and for data that is not 32-bit aligned.
#include "support/md5.h"

#include <cstring>

namespace {

// 0x80 and zeros: what follows the message before its length.
const unsigned char padding[64] = {0x80};

// The sine-derived additive constants of the four rounds.
const uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
    0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
    0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
    0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
    0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The row is the round and the column the step modulo 4: step 17 lies in round 1, column 1, and
// rotates by 9.
const unsigned shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// N must lie in 1 to 31, since with 0 the right shift by 32 would be undefined; the shifts table
// holds 4 to 23.
inline uint32_t rotate_left(uint32_t x, unsigned n) { return x << n | x >> (32 - n); }

// Built byte by byte, so neither the host's byte order nor the alignment of P matters.
inline uint32_t load_le32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Lowest byte first on any host: 0x67452301 is stored as 01 23 45 67.
inline void store_le32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The two words form one 64-bit byte count. The low sum has wrapped exactly when it is smaller
// than before: 0xffffffc0 plus 64 gives 0, so a carry goes into the high word.
void add_to_total(md5_context *ctx, size_t length) {
  uint32_t low = ctx->total[0];
  ctx->total[0] += static_cast<uint32_t>(length);
  ctx->total[1] += static_cast<uint32_t>(static_cast<uint64_t>(length) >> 32);
  if (ctx->total[0] < low)
    ++ctx->total[1];
}

void compress(md5_context *ctx, const unsigned char *block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = load_le32(block + 4 * i);
  uint32_t a = ctx->state_a, b = ctx->state_b, c = ctx->state_c, d = ctx->state_d;
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    // K selects the message word. The strides 1, 5, 3 and 7 are odd, hence each round visits all
    // sixteen words once; step 17 reads word 86 % 16 = 6.
    switch (round) {
    case 0: f = (b & c) | (~b & d); k = i; break;
    case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
    case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
    default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    // Only b receives a new value, and it is computed from the old a, so a must be overwritten
    // last.
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotate_left(a + f + x[k] + sines[i], shifts[round][i % 4]);
    a = t;
  }
  ctx->state_a += a;
  ctx->state_b += b;
  ctx->state_c += c;
  ctx->state_d += d;
}

}  // namespace

void md5_init_context(md5_context *ctx) {
  ctx->state_a = 0x67452301;
  ctx->state_b = 0xefcdab89;
  ctx->state_c = 0x98badcfe;
  ctx->state_d = 0x10325476;
  ctx->total[0] = ctx->total[1] = 0;
  ctx->buffer_length = 0;
}

// Bypasses the staging buffer: while bytes are staged there, DATA must be the buffer itself, or
// the new blocks would be hashed ahead of them.
void md5_absorb_blocks(const void *data, size_t length, md5_context *ctx) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  add_to_total(ctx, length);
  for (size_t n = length / 64; n > 0; --n, p += 64)
    compress(ctx, p);
}

void md5_absorb_bytes(const void *data, size_t length, md5_context *ctx) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  if (ctx->buffer_length != 0) {
    size_t have = ctx->buffer_length;
    // With 40 bytes staged and 100 arriving, 88 are taken, both blocks are compressed and the
    // other 12 are handled below. With 50 arriving, all are taken, one block is compressed and 26
    // bytes move to the front.
    size_t take = 128 - have < length ? 128 - have : length;
    memcpy(ctx->buffer + have, p, take);
    // Exactly 64 bytes stay staged, so buffer_length can be 64 and not just 63.
    if (have + take > 64) {
      size_t whole = (have + take) & ~static_cast<size_t>(63);
      md5_absorb_blocks(ctx->buffer, whole, ctx);
      size_t rest = (have + take) & 63;
      memmove(ctx->buffer, ctx->buffer + whole, rest);
      ctx->buffer_length = static_cast<uint32_t>(rest);
    } else {
      ctx->buffer_length = static_cast<uint32_t>(have + take);
    }
    p += take;
    length -= take;
  }
  if (length > 64) {
    if (reinterpret_cast<uintptr_t>(p) % alignof(uint32_t) != 0) {
      while (length > 64) {
        memcpy(ctx->buffer, p, 64);
        md5_absorb_blocks(ctx->buffer, 64, ctx);
        p += 64;
        length -= 64;
      }
    } else {
      size_t whole = length & ~static_cast<size_t>(63);
      md5_absorb_blocks(p, whole, ctx);
      p += whole;
      length -= whole;
    }
  }
  if (length > 0) {
    // The staging buffer is empty here: step one either took everything or
    // left no partial block behind.
    memcpy(ctx->buffer, p, length);
    ctx->buffer_length = static_cast<uint32_t>(length);
  }
}

void *md5_read_digest(const md5_context *ctx, void *result) {
  unsigned char *r = static_cast<unsigned char *>(result);
  store_le32(r, ctx->state_a);
  store_le32(r + 4, ctx->state_b);
  store_le32(r + 8, ctx->state_c);
  store_le32(r + 12, ctx->state_d);
  return result;
}

void *md5_finish(md5_context *ctx, void *result) {
  size_t have = ctx->buffer_length;
  // Staged bytes enter the total only when compressed, so the tail must be added before the length
  // is written.
  add_to_total(ctx, have);
  // Fills up to 56 modulo 64 with at least one byte: 3 staged bytes get 53, while 56 get 64 and
  // spill into a second block. With 64 staged, 56 more and the length fill the 128-byte buffer
  // exactly.
  size_t pad = have < 56 ? 56 - have : 120 - have;
  memcpy(ctx->buffer + have, padding, pad);
  uint32_t bits_low = ctx->total[0] << 3;
  uint32_t bits_high = ctx->total[1] << 3 | ctx->total[0] >> 29;
  store_le32(ctx->buffer + have + pad, bits_low);
  store_le32(ctx->buffer + have + pad + 4, bits_high);
  // The absorbed bytes count again in the total; the length is already
  // written, so that no longer matters.
  md5_absorb_blocks(ctx->buffer, have + pad + 8, ctx);
  return md5_read_digest(ctx, result);
}

void *md5_digest_buffer(const void *data, size_t length, void *result) {
  md5_context ctx;
  md5_init_context(&ctx);
  md5_absorb_bytes(data, length, &ctx);
  return md5_finish(&ctx, result);
}

int md5_digest_stream(FILE *stream, void *result) {
  md5_context ctx;
  md5_init_context(&ctx);
  alignas(uint32_t) unsigned char block[4096 + 72];
  for (;;) {
    size_t have = 0;
    size_t n = 0;
    // fread may deliver less than asked, so this repeats until the block is full or nothing more
    // comes. Only full blocks are absorbed before the end, which keeps the staging buffer empty
    // for md5_absorb_blocks.
    do {
      n = fread(block + have, 1, 4096 - have, stream);
      have += n;
    } while (have < 4096 && n != 0);
    if (n == 0) {
      if (ferror(stream))
        return 1;
      if (have > 0)
        md5_absorb_bytes(block, have, &ctx);
      md5_finish(&ctx, result);
      return 0;
    }
    md5_absorb_blocks(block, 4096, &ctx);
  }
}
