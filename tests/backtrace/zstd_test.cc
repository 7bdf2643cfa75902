// Differential tests of the symbolizer's Zstandard decoder: data compressed
// at test time by the system's zstd program must come back byte for byte,
// frames of another shape must be refused, and damaged frames must fail
// without a sanitizer finding.
#include "support/backtrace-internal.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testkit::RunResult;
using testkit::TempDir;

// Writes DIR/raw from a Python expression and DIR/zst by running zstd with
// the given options on it.
void make(const TempDir &dir, const std::string &data_expr,
          const std::string &options) {
  std::string script =
      "import random, sys\n"
      "random.seed(3)\n"
      "data = " + data_expr + "\n"
      "open(sys.argv[1] + '/raw', 'wb').write(data)\n";
  RunResult r = testkit::run_program({"python3", "-c", script, dir.path()});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  // Single-segment frames with their content size are what zstd writes for
  // input whose size it knows, as objcopy's sections are.
  r = testkit::run_program(
      {"sh", "-c", "zstd -q -f " + options + " -o \"$1/zst\" \"$1/raw\"", "sh",
       dir.path()});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
}

int decode(const std::string &z, std::string *out, size_t out_len) {
  std::vector<unsigned char> work(TRACE_ZSTD_WORK_SIZE);
  out->assign(out_len, '\0');
  return trace_zstd_decompress(
      reinterpret_cast<const unsigned char *>(z.data()), z.size(), work.data(),
      reinterpret_cast<unsigned char *>(&(*out)[0]), out_len);
}

const char kText[] =
    "b''.join(b'name_%d in unit %d, line %d\\n' % (i, i % 13, i * 7) "
    "for i in range(12000))";

TEST(SymbolizerZstd, DecodesWhatZstdWrites) {
  struct Case {
    const char *data;
    const char *options;
  } cases[] = {
      {"b'a'", "-3"},
      // Content beyond the window of the level: a frame with a window
      // descriptor instead of the single-segment bit, as objcopy writes
      // for large sections.
      {"b''.join(b'name_%d in unit %d, line %d\\n' % (i, i % 13, i * 7) "
       "for i in range(40000))",
       "-1"},
      {kText, "-1"},
      {kText, "-19"},
      {kText, "--ultra -22"},
      {kText, "-3 --no-check"},
      {kText, "-3 --check"},
      {"bytes(random.getrandbits(8) for _ in range(100000))", "-3"},  // raw
      {"b'z' * 500000", "-3"},  // RLE blocks
      {"bytes(random.choice(b'abcdefgh') for _ in range(300000))",
       "-9"},  // Huffman literals, few matches
      {"b''.join(random.choice([b'a', b'b']) * random.randrange(1, 40) "
       "for _ in range(20000))",
       "--fast=5"},
      {"bytes(range(256)) * 2000 + b'tail'", "-12"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.data) + " / " + c.options);
    TempDir dir;
    make(dir, c.data, c.options);
    const std::string raw = testkit::read_file(dir / "raw");
    const std::string z = testkit::read_file(dir / "zst");
    std::string out;
    if (decode(z, &out, raw.size()) != 1) {
      ADD_FAILURE() << "not decoded";
      continue;
    }
    EXPECT_TRUE(out == raw);
    EXPECT_EQ(decode(z, &out, raw.size() + 1), 0);  // the content size decides
    EXPECT_EQ(decode(z + "x", &out, raw.size()), 0);  // trailing bytes
  }
}

TEST(SymbolizerZstd, FrameShapesOutsideDebugSectionsFail) {
  TempDir dir;
  make(dir, kText, "-3 --no-check");
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string z = testkit::read_file(dir / "zst");
  std::string out;
  ASSERT_EQ(decode(z, &out, raw.size()), 1);
  ASSERT_NE(static_cast<unsigned char>(z[4]) & 0x20, 0);
  struct Case {
    const char *label;
    unsigned char set, clear;
  } cases[] = {
      // Without the single-segment bit the byte after the descriptor is a
      // window descriptor: the content size is then read one byte late.
      {"no single-segment bit, the content size misread", 0, 0x20},
      {"a dictionary id", 0x01, 0},
      {"the reserved bit", 0x08, 0},
  };
  for (const Case &c : cases) {
    std::string bad = z;
    bad[4] = static_cast<char>((static_cast<unsigned char>(bad[4]) | c.set) & ~c.clear);
    EXPECT_EQ(decode(bad, &out, raw.size()), 0) << c.label;
  }
  // Compressed from a pipe, the frame has no content size: refused.
  RunResult piped = testkit::run_program(
      {"sh", "-c", "cat \"$1/raw\" | zstd -q -c --no-check > \"$1/piped\"",
       "sh", dir.path()});
  ASSERT_TRUE(piped.exited && piped.status == 0) << piped.err;
  const std::string no_size = testkit::read_file(dir / "piped");
  ASSERT_EQ(static_cast<unsigned char>(no_size[4]) & 0xe0, 0);
  EXPECT_EQ(decode(no_size, &out, raw.size()), 0);
  std::string skippable = z;
  skippable[0] = 0x50;
  skippable[3] = 0x18;
  EXPECT_EQ(decode(skippable, &out, raw.size()), 0);
}

TEST(SymbolizerZstd, DamagedFramesFail) {
  TempDir dir;
  make(dir,
       "bytes(random.getrandbits(8) for _ in range(3000)) + "
       "b''.join(b'entry %d\\n' % (i % 300) for i in range(6000))",
       "-19 --no-check");
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string z = testkit::read_file(dir / "zst");
  std::string out;
  ASSERT_EQ(decode(z, &out, raw.size()), 1);
  for (size_t n = 0; n < z.size(); n += 3)
    EXPECT_EQ(decode(z.substr(0, n), &out, raw.size()), 0) << n;
  // Changed bytes decode to something or fail, never anything worse (no
  // checksum is compared, so a change may go unnoticed).
  for (size_t i = 5; i < z.size(); i += 2) {
    for (unsigned char x : {0x01, 0x80, 0xff}) {
      std::string bad = z;
      bad[i] = static_cast<char>(bad[i] ^ x);
      decode(bad, &out, raw.size());
    }
  }
}

}  // namespace
