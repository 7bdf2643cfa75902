// Differential tests of the symbolizer's Zstandard decoder: frames written
// at test time by the system's zstd program must decode byte for byte, and
// frames of the shapes debug sections never use must fail.
#include "support/backtrace-internal.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testkit::RunResult;
using testkit::TempDir;

// DIR/raw from a Python expression, DIR/raw.zst from zstd with options.
void make(const TempDir &dir, const std::string &data_expr,
          const std::vector<std::string> &options) {
  std::string script = "import random, sys\nrandom.seed(3)\ndata = " +
                       data_expr + "\nopen(sys.argv[1], 'wb').write(data)\n";
  RunResult r = testkit::run_program({"python3", "-c", script, dir / "raw"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::vector<std::string> argv = {"zstd", "-q", "-f"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(dir / "raw");
  argv.push_back("-o");
  argv.push_back(dir / "raw.zst");
  r = testkit::run_program(argv);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
}

int decode(const std::string &z, std::string *out, size_t out_len) {
  std::vector<unsigned char> work(TRACE_ZLIB_COMPRESSED_WORK_SIZE);
  out->assign(out_len, '\0');
  return trace_zstd_decompress(reinterpret_cast<const unsigned char *>(z.data()),
                               z.size(), work.data(),
                               reinterpret_cast<unsigned char *>(&(*out)[0]),
                               out_len);
}

TEST(SymbolizerZstd, DecodesWhatZstdWrites) {
  struct Case {
    const char *data;
    std::vector<std::string> options;
  } cases[] = {
      {"b'a'", {}},
      // Content beyond the level's window: a window descriptor in place of
      // the single-segment bit, as objcopy writes for large sections.
      {"b''.join(b'name_%d in unit %d, line %d\\n' % (i, i % 13, i * 7) "
       "for i in range(40000))",
       {"-1"}},
      {"b''.join(b'entry %d in the table\\n' % i for i in range(9000))", {"-1"}},
      {"b''.join(b'entry %d in the table\\n' % i for i in range(9000))",
       {"-19", "--no-check"}},
      {"bytes(random.getrandbits(8) for _ in range(150000))", {"-3"}},  // raw blocks
      {"b'\\x00' * 200000", {"-3"}},                                    // RLE
      {"bytes(random.choice(b'abcdefgh') for _ in range(150000))", {"-9"}},
      {"bytes(random.choice(b'ab') for _ in range(60000)) * 3",
       {"--ultra", "-22"}},
      {"bytes(range(256)) * 500 + bytes(random.getrandbits(8) for _ in range(5000))",
       {"-5"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    TempDir dir;
    make(dir, c.data, c.options);
    std::string raw = testkit::read_file(dir / "raw");
    std::string z = testkit::read_file(dir / "raw.zst");
    std::string out;
    if (raw.size() > 1000000) {
      ASSERT_EQ(static_cast<unsigned char>(z[4]) & 0x20, 0)
          << "expected a frame with a window descriptor";
    }
    ASSERT_EQ(decode(z, &out, raw.size()), 1);
    EXPECT_TRUE(out == raw);
    EXPECT_EQ(decode(z, &out, raw.size() + 1), 0);  // the size must agree
  }
}

TEST(SymbolizerZstd, RefusedShapesAndDamage) {
  TempDir dir;
  make(dir, "b''.join(b'line %d\\n' % i for i in range(5000))", {"-3"});
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string z = testkit::read_file(dir / "raw.zst");
  std::string out;
  ASSERT_EQ(decode(z, &out, raw.size()), 1);
  EXPECT_EQ(decode(z + "x", &out, raw.size()), 0);  // trailing bytes

  // A frame written from a pipe has no content size: refused.
  RunResult piped = testkit::run_program(
      {"sh", "-c", "zstd -q -c < " + dir / "raw"});
  ASSERT_TRUE(piped.exited && piped.status == 0);
  EXPECT_EQ(decode(piped.out, &out, raw.size()), 0);

  for (size_t n = 0; n < z.size(); n += 11)
    EXPECT_EQ(decode(z.substr(0, n), &out, raw.size()), 0) << n;
  for (size_t i = 4; i < z.size(); i += 3) {
    std::string d = z;
    d[i] = static_cast<char>(d[i] ^ (0x3c + i));
    decode(d, &out, raw.size());
  }
}

TEST(SymbolizerZstd, WeightDescriptionWithEndlessZerosFails) {
  // A Huffman weight description whose FSE distribution is a zero followed
  // by ever more "three more zeros" flags: it must end at the symbol limit
  // (found by fuzzing: the counts once ran past the table).
  std::string block;
  const size_t regen = 10, fse_bytes = 22;
  uint32_t lit = 2 | (regen << 4) | ((1 + fse_bytes) << 14);
  block += static_cast<char>(lit);
  block += static_cast<char>(lit >> 8);
  block += static_cast<char>(lit >> 16);
  block += static_cast<char>(fse_bytes);  // FSE-compressed weights
  block += '\x10';                        // accuracy 5, first count 0
  block += '\xfe';                        // then repeat flags of 3...
  block += std::string(fse_bytes - 2, '\xff');
  uint32_t bh = 1 | (2 << 1) | (static_cast<uint32_t>(block.size()) << 3);
  std::string frame = "\x28\xb5\x2f\xfd";
  frame += '\x20';  // single segment, 1-byte content size
  frame += static_cast<char>(regen);
  frame += static_cast<char>(bh);
  frame += static_cast<char>(bh >> 8);
  frame += static_cast<char>(bh >> 16);
  frame += block;
  std::string out;
  EXPECT_EQ(decode(frame, &out, regen), 0);
}

}  // namespace
