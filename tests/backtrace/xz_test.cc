// Differential tests of the symbolizer's xz decoder: data compressed at test
// time by the system's xz (through Python's lzma module) must come back byte
// for byte, the shapes the mini debug information never uses must be
// refused, and damaged streams must fail without a sanitizer finding.
#include "support/backtrace-internal.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testkit::RunResult;
using testkit::TempDir;

struct Messages {
  std::vector<std::string> list;
  static void add(void *data, const char *msg, int errnum) {
    static_cast<Messages *>(data)->list.push_back(std::to_string(errnum) + " " +
                                                   msg);
  }
};

// Writes DIR/raw and DIR/xz from a Python expression for the data and one
// for the stream (with `lzma` and `data` in scope).
void make(const TempDir &dir, const std::string &data_expr,
          const std::string &compress_expr) {
  std::string script =
      "import lzma, random, sys\n"
      "random.seed(7)\n"
      "data = " + data_expr + "\n"
      "open(sys.argv[1] + '/raw', 'wb').write(data)\n"
      "open(sys.argv[1] + '/xz', 'wb').write(" + compress_expr + ")\n";
  RunResult r = testkit::run_program({"python3", "-c", script, dir.path()});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
}

class XzDecoder {
 public:
  XzDecoder() { state_ = trace_state_create(nullptr, 0, Messages::add, &m_); }
  // 1 and the bytes on success; the output buffer is given back here.
  int decode(const std::string &in, std::string *out) {
    unsigned char *buf = nullptr;
    size_t len = 0;
    int ok = trace_xz_decompress(
        state_, reinterpret_cast<const unsigned char *>(in.data()), in.size(),
        Messages::add, &m_, &buf, &len);
    if (buf == nullptr) {
      out->clear();
    } else {
      out->assign(reinterpret_cast<const char *>(buf), len);
      trace_free(state_, buf, len, Messages::add, &m_);
    }
    if (!ok) {
      EXPECT_EQ(buf, nullptr);
    }
    return ok;
  }
  const std::vector<std::string> &messages() const { return m_.list; }

 private:
  Messages m_;
  trace_state *state_;
};

TEST(SymbolizerXz, DecodesWhatXzWrites) {
  const char *random_bytes = "bytes(random.getrandbits(8) for _ in range(70000))";
  const char *text =
      "b''.join(b'symbol_%d of the text %d\\n' % (i, i % 7) for i in "
      "range(30000))";
  struct Case {
    const char *data;
    const char *compress;
  } cases[] = {
      {"b'a'", "lzma.compress(data, check=lzma.CHECK_CRC32)"},
      {text, "lzma.compress(data, check=lzma.CHECK_CRC32)"},
      {text, "lzma.compress(data, check=lzma.CHECK_CRC64, preset=9)"},
      {text, "lzma.compress(data, check=lzma.CHECK_NONE, preset=0)"},
      // Incompressible data goes into uncompressed chunks.
      {random_bytes, "lzma.compress(data, check=lzma.CHECK_CRC32)"},
      {"b'x' * 300000", "lzma.compress(data, check=lzma.CHECK_CRC32)"},
      {"bytes(random.choice(b'ab\\0\\1') for _ in range(200000))",
       "lzma.compress(data, check=lzma.CHECK_CRC32)"},
      // Every literal context and position bit count the area allows, and
      // the most position bits.
      {text,
       "lzma.compress(data, check=lzma.CHECK_CRC32, filters=[{'id': "
       "lzma.FILTER_LZMA2, 'preset': 6, 'lc': 0, 'lp': 4, 'pb': 4}])"},
      {text,
       "lzma.compress(data, check=lzma.CHECK_CRC32, filters=[{'id': "
       "lzma.FILTER_LZMA2, 'preset': 6, 'lc': 4, 'lp': 0, 'pb': 0}])"},
      {"bytes(range(256)) * 1000",
       "lzma.compress(data, check=lzma.CHECK_CRC32, filters=[{'id': "
       "lzma.FILTER_LZMA2, 'preset': 6, 'lc': 1, 'lp': 2, 'pb': 1}])"},
      // The match finder that finds the longest matches.
      {text,
       "lzma.compress(data, check=lzma.CHECK_CRC32, filters=[{'id': "
       "lzma.FILTER_LZMA2, 'preset': 9 | lzma.PRESET_EXTREME, "
       "'mf': lzma.MF_BT4, 'nice_len': 273}])"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.data) + " / " + c.compress);
    TempDir dir;
    make(dir, c.data, c.compress);
    const std::string raw = testkit::read_file(dir / "raw");
    const std::string xz = testkit::read_file(dir / "xz");
    XzDecoder d;
    std::string out;
    ASSERT_EQ(d.decode(xz, &out), 1);
    EXPECT_TRUE(out == raw) << out.size() << " bytes for " << raw.size();
    EXPECT_TRUE(d.messages().empty());
  }
}

TEST(SymbolizerXz, RefusesShapesOutsideTheMiniDebugFormat) {
  const char *data = "b'mini debug information ' * 100";
  struct Case {
    const char *label;
    const char *compress;
    int ok;
  } cases[] = {
      {"no blocks at all: an empty output",
       "lzma.compress(b'', check=lzma.CHECK_CRC32)", 1},
      {"a SHA-256 check", "lzma.compress(data, check=lzma.CHECK_SHA256)", 0},
      {"two blocks",
       "__import__('subprocess').run(['xz', '-c', '--check=crc32', "
       "'--block-size=1000'], input=data, capture_output=True).stdout",
       0},
      {"a filter before LZMA2",
       "lzma.compress(data, check=lzma.CHECK_CRC32, filters=[{'id': "
       "lzma.FILTER_DELTA, 'dist': 1}, {'id': lzma.FILTER_LZMA2}])",
       0},
      {"two streams back to back",
       "lzma.compress(data, check=lzma.CHECK_CRC32) * 2", 0},
      {"the older lzma container", "lzma.compress(data, format=lzma.FORMAT_ALONE)",
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    make(dir, data, c.compress);
    XzDecoder d;
    std::string out;
    EXPECT_EQ(d.decode(testkit::read_file(dir / "xz"), &out), c.ok);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.messages().empty());
  }
}

// A stream whose LZMA2 properties byte is changed after the fact, with its
// headers still valid: lc + lp above 4 does not fit the probability area.
TEST(SymbolizerXz, PropertiesBeyondTheProbabilityAreaFail) {
  TempDir dir;
  make(dir, "b'properties ' * 50",
       "lzma.compress(data, check=lzma.CHECK_NONE, filters=[{'id': "
       "lzma.FILTER_LZMA2, 'lc': 3, 'lp': 1, 'pb': 2}])");
  const std::string raw = testkit::read_file(dir / "raw");
  std::string xz = testkit::read_file(dir / "xz");
  // Block header: 12 + size byte's length; the first chunk's control byte
  // follows it, then 4 size bytes, then the properties byte.
  size_t chunk = 12 + (static_cast<unsigned char>(xz[12]) + 1) * 4;
  ASSERT_GE(static_cast<unsigned char>(xz[chunk]), 0xe0);
  ASSERT_EQ(static_cast<unsigned char>(xz[chunk + 5]), (2 * 5 + 1) * 9 + 3);
  XzDecoder d;
  std::string out;
  ASSERT_EQ(d.decode(xz, &out), 1);
  EXPECT_TRUE(out == raw);
  for (unsigned props : {(2u * 5 + 2) * 9 + 3, (2u * 5 + 0) * 9 + 5, 225u}) {
    std::string bad = xz;
    bad[chunk + 5] = static_cast<char>(props);
    EXPECT_EQ(d.decode(bad, &out), 0) << props;
  }
}

TEST(SymbolizerXz, DamagedStreamsFail) {
  TempDir dir;
  make(dir,
       "bytes(random.getrandbits(8) for _ in range(2000)) + "
       "b''.join(b'entry %d\\n' % i for i in range(3000))",
       "lzma.compress(data, check=lzma.CHECK_CRC32)");
  const std::string raw = testkit::read_file(dir / "raw");
  const std::string xz = testkit::read_file(dir / "xz");
  XzDecoder d;
  std::string out;
  ASSERT_EQ(d.decode(xz, &out), 1);

  // The block check, the index and the footer are all verified.
  std::string bad_check = xz;
  size_t index_size = (static_cast<unsigned char>(xz[xz.size() - 8]) + 1) * 4;
  size_t check_at = xz.size() - 12 - index_size - 4;
  bad_check[check_at] ^= 1;
  EXPECT_EQ(d.decode(bad_check, &out), 0);
  for (size_t at : {size_t{8}, size_t{13}, xz.size() - 12 - index_size + 1,
                    xz.size() - 1}) {
    std::string bad = xz;
    bad[at] ^= 0x10;
    EXPECT_EQ(d.decode(bad, &out), 0) << at;
  }

  // Every truncation fails; changes inside the compressed data decode or
  // fail, but never touch memory they should not (the sanitizers watch).
  for (size_t n = 0; n < xz.size(); n += 5)
    EXPECT_EQ(d.decode(xz.substr(0, n), &out), 0) << n;
  size_t data_end = check_at;
  for (size_t i = 24; i < data_end; i += 3) {
    std::string bad = xz;
    bad[i] = static_cast<char>(bad[i] ^ (1 + i % 255));
    EXPECT_EQ(d.decode(bad, &out), 0) << i;  // the CRC-32 catches the rest
  }
  EXPECT_TRUE(d.messages().empty());
}

}  // namespace
