// MD5 digests of buffers, pieces and streams.
#include "support/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes exactly 16 bytes and writes the high half of each before the low half. 0xd4 becomes "d4":
// 0xd4 >> 4 is 13, the digit d, and 0xd4 & 15 is 4.
std::string hex(const unsigned char *d) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

// Also checks the return value: md5_digest_buffer must hand back the same pointer it was given for
// the result.
std::string digest_of(const std::string &data) {
  unsigned char d[16];
  EXPECT_EQ(md5_digest_buffer(data.data(), data.size(), d), static_cast<void *>(d));
  return hex(d);
}

std::string stream_digest_of(const std::string &data) {
  FILE *f = tmpfile();
  EXPECT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  // The writes leave the position at the end of the file, so without the rewind the digest would
  // cover no data. C also requires a repositioning between writing and reading one stream.
  rewind(f);
  unsigned char d[16];
  EXPECT_EQ(md5_digest_stream(f, d), 0);
  fclose(f);
  return hex(d);
}

struct Vector {
  std::string message;
  const char *digest;
};

// The test suite of RFC 1321, and a million "a".
const std::vector<Vector> &vectors() {
  static const std::vector<Vector> v = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890"
       "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  return v;
}

TEST(Md5, TestSuiteFromBuffersAndStreams) {
  for (const Vector &v : vectors()) {
    EXPECT_EQ(digest_of(v.message), v.digest) << v.message.size() << " bytes";
    EXPECT_EQ(stream_digest_of(v.message), v.digest) << v.message.size() << " bytes";
  }
}

// Byte i is (i * 131 + 7) mod 256, so the data starts 7, 138, 13. As 131 is odd, 256 bytes in a
// row take 256 different values and neighbouring 64-byte blocks differ, which lets a skipped or
// swapped block show in the digest.
std::string sample(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return s;
}

TEST(Md5, PiecesAndAlignmentGiveTheSameDigest) {
  const std::string data = sample(3000);
  const std::string whole = digest_of(data);
  const size_t piece_sets[][5] = {{1, 63, 64, 65, 129}, {129, 65, 64, 63, 1}, {64, 64, 64, 64, 64},
                                  {7, 300, 2, 1000, 33}};
  // An aligned and an unaligned copy of the data.
  alignas(8) static char storage[3000 + 8];
  // The storage is 8-aligned, so offsets 1 and 3 give misaligned input. Its 8 spare bytes leave
  // room for 3 + 3000.
  for (size_t offset : {0, 1, 3}) {
    memcpy(storage + offset, data.data(), data.size());
    const char *base = storage + offset;
    for (const auto &set : piece_sets) {
      md5_context ctx;
      md5_init_context(&ctx);
      size_t at = 0;
      for (size_t k = 0; at < data.size(); ++k) {
        // The five sizes repeat until the data runs out, and the last piece is cut to what is
        // left. The first set adds up to 322, so after nine rounds (2898 bytes) come 1, 63 and
        // then 38 instead of 64.
        size_t n = std::min(set[k % 5], data.size() - at);
        md5_absorb_bytes(base + at, n, &ctx);
        EXPECT_LE(ctx.buffer_length, 128u);
        at += n;
      }
      unsigned char d[16];
      md5_finish(&ctx, d);
      EXPECT_EQ(hex(d), whole) << "offset " << offset << " first piece " << set[0];
    }
  }
}

// MD5 padding adds a 0x80 byte and an 8-byte length to the tail. A tail of 55 bytes fills one
// block exactly (55 + 1 + 8 = 64), while 56 would take 65 bytes and so needs two. Length 119 is
// one whole block and a tail of 55, so it is back to one.
TEST(Md5, PaddingTakesOneOrTwoBlocks) {
  struct Case {
    size_t length;
    uint32_t total_after;  // message bytes plus the padded blocks absorbed
  } cases[] = {{0, 64}, {55, 55 + 64}, {56, 56 + 128}, {63, 63 + 128}, {64, 64 + 128},
               {119, 119 + 64}, {120, 120 + 128}};
  for (const Case &c : cases) {
    std::string data = sample(c.length);
    md5_context ctx;
    md5_init_context(&ctx);
    md5_absorb_bytes(data.data(), data.size(), &ctx);
    unsigned char d[16];
    md5_finish(&ctx, d);
    EXPECT_EQ(ctx.total[0], c.total_after) << c.length;
    EXPECT_EQ(hex(d), stream_digest_of(data)) << c.length;
  }
}

TEST(Md5, ContextStartsFromTheInitialState) {
  md5_context ctx;
  md5_init_context(&ctx);
  unsigned char d[16];
  EXPECT_EQ(md5_read_digest(&ctx, d), static_cast<void *>(d));
  // No md5_finish has run, so no padding went in and these are the four starting words themselves,
  // low byte first: 0x67452301 comes out as 01 23 45 67.
  EXPECT_EQ(hex(d), "0123456789abcdeffedcba9876543210");
  EXPECT_EQ(ctx.total[0], 0u);
  EXPECT_EQ(ctx.total[1], 0u);
  // Whole aligned blocks go straight through and count in the total.
  alignas(4) unsigned char blocks[128] = {};
  md5_absorb_blocks(blocks, sizeof blocks, &ctx);
  EXPECT_EQ(ctx.total[0], 128u);
  EXPECT_EQ(ctx.buffer_length, 0u);
}

// A stream whose reads deliver a few bytes at a time, and can fail.
struct trickle {
  std::string data;
  size_t at = 0;
  size_t fail_after;  // bytes delivered before a read fails
  int turn = 0;
};

// The limit is tested before a read and not within it, so one read may carry the position past
// fail_after and the next one fails. At the end of the data the minimum is 0, which stdio takes as
// end of file.
ssize_t trickle_read(void *cookie, char *buf, size_t size) {
  trickle *t = static_cast<trickle *>(cookie);
  if (t->at >= t->fail_after) {
    errno = EIO;
    return -1;
  }
  static const size_t pieces[] = {7, 1, 4095, 13, 4097, 3};
  size_t n = std::min({size, pieces[t->turn++ % 6], t->data.size() - t->at});
  memcpy(buf, t->data.data() + t->at, n);
  t->at += n;
  return static_cast<ssize_t>(n);
}

FILE *open_trickle(trickle *t) {
  cookie_io_functions_t io = {trickle_read, nullptr, nullptr, nullptr};
  FILE *f = fopencookie(t, "r", io);
  // Unbuffered, so that every read reaches the cookie in its odd piece.
  setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

TEST(Md5, StreamsReadInOddPieces) {
  for (size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097),
                   size_t(8192), size_t(20000)}) {
    trickle t;
    t.data = sample(n);
    // The largest size_t is never reached by the position, so this stream cannot fail.
    t.fail_after = static_cast<size_t>(-1);
    FILE *f = open_trickle(&t);
    ASSERT_NE(f, nullptr);
    unsigned char d[16];
    EXPECT_EQ(md5_digest_stream(f, d), 0) << n;
    EXPECT_EQ(hex(d), digest_of(t.data)) << n;
    fclose(f);
  }
}

TEST(Md5, ReadErrorLeavesTheResultAlone) {
  trickle t;
  t.data = sample(10000);
  t.fail_after = 5000;
  FILE *f = open_trickle(&t);
  ASSERT_NE(f, nullptr);
  unsigned char d[16];
  // The filler makes a write to the result visible: after the failed read all 16 bytes must still
  // be 0xab.
  memset(d, 0xab, sizeof d);
  EXPECT_EQ(md5_digest_stream(f, d), 1);
  for (unsigned char b : d)
    EXPECT_EQ(b, 0xab);
  fclose(f);
}

}  // namespace
