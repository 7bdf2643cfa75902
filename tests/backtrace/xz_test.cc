// Differential tests of the symbolizer's xz decoder: streams written at
// test time by the system's liblzma (through Python) and xz must decode
// byte for byte, and the shapes the mini debug information never uses
// must fail.
#include "support/backtrace-internal.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using testkit::RunResult;
using testkit::TempDir;

// Runs Python once to write DIR/raw and DIR/xz. The fixed random seed gives the same data on each
// run with the same Python. A second call with the same dir overwrites both files, so read them
// first. It returns void because ASSERT_TRUE needs that, and a failed assertion leaves only this
// function.
void make(const TempDir &dir, const std::string &data_expr,
          const std::string &compress_expr) {
  std::string script =
      "import lzma, random, sys\n"
      "random.seed(2)\n"
      "data = " + data_expr + "\n"
      "open(sys.argv[1] + '/raw', 'wb').write(data)\n"
      "open(sys.argv[1] + '/xz', 'wb').write(" + compress_expr + ")\n";
  RunResult r = testkit::run_program({"python3", "-c", script, dir.path()});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
}

// Refusals are expected here, so messages are dropped and the tests judge by the return value.
void on_error(void *, const char *, int) {}

// The state is created once and shared by every call, refused streams included. On failure *out
// keeps its earlier contents.
int decompress(const std::string &xz, std::string *out) {
  static trace_state *state = trace_state_create(nullptr, 0, on_error, nullptr);
  unsigned char *buf = nullptr;
  size_t len = 0;
  int ok = trace_xz_decompress(
      state, reinterpret_cast<const unsigned char *>(xz.data()), xz.size(),
      on_error, nullptr, &buf, &len);
  if (ok)
    out->assign(reinterpret_cast<char *>(buf), len);
  return ok;
}

TEST(SymbolizerXz, DecodesWhatLiblzmaWrites) {
  // The three slots take check, preset and extra. An extra entry brings its own leading comma, so
  // an empty one still leaves a valid filter dictionary.
  const char *lzma2 = "lzma.compress(data, check=lzma.CHECK_%s, filters=[{'id': "
                      "lzma.FILTER_LZMA2, 'preset': %s%s}])";
  struct Case {
    const char *data;
    const char *check;
    const char *preset;
    // Overrides of the preset's lc, lp and pb. LZMA2 requires lc + lp to be at most 4, which 4 + 0
    // and 1 + 3 just reach.
    const char *extra;
  } cases[] = {
      {"b'a'", "CRC32", "6", ""},
      {"bytes(random.getrandbits(8) for _ in range(100000))", "CRC32", "6", ""},
      {"b''.join(b'symbol_%d\\x00' % i for i in range(30000))", "CRC64", "9", ""},
      {"bytes(random.choice(b'abcd') for _ in range(150000))", "NONE", "1", ""},
      {"b'xyz' * 90000", "CRC32", "6", ", 'lc': 0, 'lp': 2, 'pb': 0"},
      {"bytes(random.choice(b'ab\\x00\\xff') for _ in range(80000))", "CRC32",
       "6", ", 'lc': 4, 'lp': 0, 'pb': 4"},
      {"bytes(range(256)) * 2000", "CRC32", "0", ", 'lc': 1, 'lp': 3, 'pb': 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.data) + " " + c.check + c.extra);
    char expr[512];
    snprintf(expr, sizeof expr, lzma2, c.check, c.preset, c.extra);
    TempDir dir;
    make(dir, c.data, expr);
    std::string raw = testkit::read_file(dir / "raw");
    std::string out;
    ASSERT_EQ(decompress(testkit::read_file(dir / "xz"), &out), 1);
    // EXPECT_TRUE keeps a mismatch from printing both large buffers.
    EXPECT_TRUE(out == raw);
  }
}

TEST(SymbolizerXz, RefusedShapesAndDamage) {
  TempDir dir;
  make(dir, "bytes(random.getrandbits(8) for _ in range(5000)) + b'z' * 5000",
       "lzma.compress(data, check=lzma.CHECK_CRC32)");
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string xz = testkit::read_file(dir / "xz");
  std::string out;
  // The undamaged stream must decode, or the refusals below would prove nothing.
  ASSERT_EQ(decompress(xz, &out), 1);

  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"sha-256 check", ""}, {"two blocks", ""}, {"delta filter", ""},
      {"wrong crc-32 of the data", xz},
      {"wrong header crc", xz}, {"trailing garbage", xz + "abcd"},
      {"cut short", xz.substr(0, xz.size() - 13)},
  };
  make(dir, "b'x' * 100", "lzma.compress(data, check=lzma.CHECK_SHA256)");
  cases[0].bytes = testkit::read_file(dir / "xz");
  // 300000 bytes in blocks of 100000 make three blocks.
  RunResult two = testkit::run_program(
      {"sh", "-c", "head -c 300000 /dev/zero | xz -c --block-size=100000"});
  ASSERT_TRUE(two.exited && two.status == 0) << two.err;
  cases[1].bytes = two.out;
  make(dir, "b'x' * 100",
       "lzma.compress(data, filters=[{'id': lzma.FILTER_DELTA}, "
       "{'id': lzma.FILTER_LZMA2}])");
  cases[2].bytes = testkit::read_file(dir / "xz");
  // From the end: a 12-byte footer, then a 12-byte index (two bytes of marker and count, two
  // 2-byte sizes, 2 of padding, 4 of CRC), then the check's last byte.
  cases[3].bytes[cases[3].bytes.size() - 12 - 12 - 1] ^= 1;  // in the check
  // Six magic bytes and two flag bytes come first, so byte 8 starts the header's CRC-32.
  cases[4].bytes[8] ^= 1;
  for (const Case &c : cases)
    EXPECT_EQ(decompress(c.bytes, &out), 0) << c.what;

  // An empty stream has no block: success, nothing out.
  make(dir, "b''", "lzma.compress(data)");
  EXPECT_EQ(decompress(testkit::read_file(dir / "xz"), &out), 1);
  // Until this decode, out still held the 10000 bytes of the first one.
  EXPECT_EQ(out, "");

  // Single-byte changes anywhere decode or fail, never anything worse.
  for (size_t i = 0; i < xz.size(); i += 5) {
    std::string d = xz;
    // The cast keeps the mask's low byte: i = 225 gives 0x102, so 0x02 is applied.
    d[i] = static_cast<char>(d[i] ^ (0x21 + i));
    decompress(d, &out);
  }
}

}  // namespace
