// Differential tests of the symbolizer's inflate: data compressed at test
// time by the system's zlib (through Python) must come back byte for byte,
// and damaged streams must fail without a sanitizer finding.
#include "support/backtrace-internal.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testkit::RunResult;
using testkit::TempDir;

// Writes DIR/raw and DIR/z from a Python expression for the data and one for
// the compressed stream (with `zlib` and `data` in scope).
void make(const TempDir &dir, const std::string &data_expr,
          const std::string &compress_expr) {
  std::string script =
      "import random, sys, zlib\n"
      "random.seed(1)\n"
      "data = " + data_expr + "\n"
      "open(sys.argv[1] + '/raw', 'wb').write(data)\n"
      "open(sys.argv[1] + '/z', 'wb').write(" + compress_expr + ")\n";
  RunResult r = testkit::run_program({"python3", "-c", script, dir.path()});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
}

int inflate(const std::string &z, std::string *out, size_t out_len) {
  std::vector<unsigned char> work(TRACE_ZLIB_WORK_SIZE);
  out->assign(out_len, '\0');
  return trace_zlib_inflate(reinterpret_cast<const unsigned char *>(z.data()),
                            z.size(), work.data(),
                            reinterpret_cast<unsigned char *>(&(*out)[0]),
                            out_len);
}

int adler_ok(const std::string &z, const std::string &out) {
  return trace_adler32_check(
      reinterpret_cast<const unsigned char *>(z.data()) + z.size() - 4,
      reinterpret_cast<const unsigned char *>(out.data()), out.size());
}

TEST(SymbolizerZlib, DecodesWhatZlibWrites) {
  struct Case {
    const char *data;
    const char *compress;
  } cases[] = {
      {"b''", "zlib.compress(data)"},
      {"b'a'", "zlib.compress(data)"},
      {"bytes(random.getrandbits(8) for _ in range(70000))",
       "zlib.compress(data, 0)"},  // stored blocks
      {"bytes(random.getrandbits(8) for _ in range(70000))",
       "zlib.compress(data, 9)"},
      {"b'abcabcabd' * 5000", "zlib.compress(data, 1)"},
      {"bytes(random.choice(b'aab\\n') for _ in range(200000))",
       "zlib.compress(data, 6)"},  // long codes, long matches
      {"b''.join(b'line %d of the text\\n' % i for i in range(20000))",
       "(lambda c: c.compress(data) + c.flush())"
       "(zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_FIXED))"},
      {"bytes(range(256)) * 300",
       "(lambda c: c.compress(data) + c.flush())"
       "(zlib.compressobj(6, zlib.DEFLATED, 15, 9, zlib.Z_HUFFMAN_ONLY))"},
      {"b'x' * 100000", "zlib.compress(data, 9)"},  // overlapping copies
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.data) + " / " + c.compress);
    TempDir dir;
    make(dir, c.data, c.compress);
    std::string raw = testkit::read_file(dir / "raw");
    std::string z = testkit::read_file(dir / "z");
    std::string out;
    ASSERT_EQ(inflate(z, &out, raw.size()), 1);
    EXPECT_TRUE(out == raw);
    EXPECT_EQ(adler_ok(z, out), 1);
    // One byte of room too many, or too few, fails.
    EXPECT_EQ(inflate(z, &out, raw.size() + 1), 0);
    if (!raw.empty()) {
      EXPECT_EQ(inflate(z, &out, raw.size() - 1), 0);
    }
  }
}

TEST(SymbolizerZlib, DamagedStreamsFail) {
  TempDir dir;
  make(dir, "bytes(random.getrandbits(8) for _ in range(3000)) + b'q' * 3000",
       "zlib.compress(data, 6)");
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string z = testkit::read_file(dir / "z");
  std::string out;

  std::string bad_sum = z;
  bad_sum[bad_sum.size() - 1] ^= 1;
  EXPECT_EQ(inflate(bad_sum, &out, raw.size()), 1);  // decodes...
  EXPECT_EQ(adler_ok(bad_sum, out), 0);               // ...but is refused

  std::string bad_header = z;
  bad_header[1] ^= 1;  // no longer a multiple of 31
  EXPECT_EQ(inflate(bad_header, &out, raw.size()), 0);

  // Every truncation and every single-byte change decodes or fails, never
  // anything worse.
  for (size_t n = 0; n < z.size(); n += 7)
    EXPECT_EQ(inflate(z.substr(0, n), &out, raw.size()), 0) << n;
  for (size_t i = 2; i + 4 < z.size(); i += 3) {
    std::string d = z;
    d[i] = static_cast<char>(d[i] ^ (0x5a + i));
    inflate(d, &out, raw.size());
  }
}

TEST(SymbolizerZlib, StoredBlockLengthsAndConcatenatedStreams) {
  TempDir dir;
  make(dir, "b'hello, stored block'", "zlib.compress(data, 0)");
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string z = testkit::read_file(dir / "z");
  std::string out;
  std::string bad_nlen = z;
  bad_nlen[5] ^= 1;  // header 2, block byte 1, LEN 2, NLEN from 5
  EXPECT_EQ(inflate(bad_nlen, &out, raw.size()), 0);
  // Two streams back to back fill the output exactly.
  EXPECT_EQ(inflate(z + z, &out, 2 * raw.size()), 1);
  EXPECT_TRUE(out == raw + raw);
  EXPECT_EQ(inflate(z + z, &out, 2 * raw.size() + 1), 0);
}

TEST(SymbolizerZlib, TablesRefuseImpossibleLengths) {
  std::vector<uint16_t> table(768);
  struct Case {
    std::vector<unsigned char> lengths;
    int ok;
  } cases[] = {
      {{1, 1}, 1},
      {{1, 1, 1}, 0},        // oversubscribed
      {{2, 2, 2, 2}, 1},
      {{16}, 0},             // beyond 15 bits
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}, 1},
      {{1}, 1},              // an incomplete code is allowed
  };
  for (const Case &c : cases)
    EXPECT_EQ(trace_zlib_build_table(c.lengths.data(), c.lengths.size(),
                                     table.data()),
              c.ok);
}

}  // namespace
