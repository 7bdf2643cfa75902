// Character-set converters and the converting file reader.
#include "libvexelpre/charset-convert.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Tests conversion between character sets at three levels: single converters writing to a growable
// buffer, the conversion of a whole input buffer, and the reader that loads a file or standard
// input. The first level checks which function is chosen, its bytes and its errno values. The
// second adds the sentinel, the zero padding and the skipping of a byte-order mark. The third runs
// on temporary files, and on a client process where standard input is needed. Buffers come from
// malloc and are released by the test, through the start of the block and not the start of the
// text.
struct Converted {
  bool ok;
  int error;
  std::string bytes;
};

Converted convert(const char *to, const char *from, const std::string &in) {
  charset_converter cvt = charset_converter_init(nullptr, to, from);
  conversion_buffer buf = {nullptr, 0, 0};
  errno = 0;
  bool ok = cvt.func(cvt.cd, reinterpret_cast<const unsigned char *>(in.data()),
                     in.size(), &buf);
  // Saved at once, since building the string and freeing the buffer below may change errno.
  int error = errno;
  // Output is kept on failure too, so a case can check what was converted before the bad input. On
  // success the error is forced to 0, because a successful call may leave errno set.
  Converted r = {ok, ok ? 0 : error,
                 std::string(reinterpret_cast<char *>(buf.text), buf.len)};
  free(buf.text);
  charset_converter_close(&cvt);
  return r;
}

// Charset names compare without regard to case. UTF-16 and UTF-32 with an explicit byte order have
// their own functions, while plain "UTF-16" goes to iconv.
TEST(CharsetConverters, ChoiceOfConverter) {
  struct Case {
    const char *to, *from;
    convert_fn func;
  } cases[] = {
      {"UTF-8", "utf-8", convert_identity},
      {"UTF-8", "UTF-16LE", convert_utf16_to_utf8},
      {"UTF-8", "utf-16be", convert_utf16_to_utf8},
      {"UTF-8", "UTF-32BE", convert_utf32_to_utf8},
      {"UTF-16LE", "UTF-8", convert_utf8_to_utf16},
      {"UTF-32LE", "UTF-8", convert_utf8_to_utf32},
      {"UTF-8", "ISO-8859-1", convert_with_iconv},
      {"UTF-8", "UTF-16", convert_with_iconv},
      {"UTF-8", "NO-SUCH-CHARSET", convert_identity},  // falls back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    charset_converter cvt = charset_converter_init(nullptr, c.to, c.from);
    EXPECT_EQ(cvt.func, c.func);
    EXPECT_EQ(cvt.width, -1);
    EXPECT_STREQ(cvt.from, c.from);
    EXPECT_STREQ(cvt.to, c.to);
    charset_converter_close(&cvt);
  }
  EXPECT_STREQ(_cpp_default_input_charset(), "UTF-8");
  EXPECT_TRUE(charset_name_is_utf8("utf-8"));
  EXPECT_FALSE(charset_name_is_utf8("UTF-16"));
}

TEST(CharsetConverters, BytesAndErrors) {
  const std::string rocket = "A\xf0\x9f\x98\x80";  // A, U+1F600
  // EILSEQ stands for input that is invalid, EINVAL for input that stops inside a character. A
  // high surrogate followed by "A" is therefore EILSEQ, but at the end of the input it is EINVAL.
  struct Case {
    const char *what, *to, *from;
    // Built with explicit lengths where the bytes include zeros, which would otherwise end the
    // string early. U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its
    // lower ten, 0x200, give 0xDE00.
    std::string in;
    bool ok;
    int error;
    // UTF-32 output accepts values past U+10FFFF: the five-byte form decodes to 0x200000 and is
    // written as 00 20 00 00. UTF-16 cannot express 0x110000 and refuses it, keeping the "A"
    // before it.
    std::string out;  // also the partial output of a failure
  } cases[] = {
      {"surrogates, little endian", "UTF-16LE", "UTF-8", rocket, true, 0,
       std::string("A\0\x3d\xd8\x00\xde", 6)},
      {"surrogates, big endian", "UTF-16BE", "UTF-8", rocket, true, 0,
       std::string("\0A\xd8\x3d\xde\x00", 6)},
      {"UTF-32LE", "UTF-32LE", "UTF-8", rocket, true, 0,
       std::string("A\0\0\0\x00\xf6\x01\x00", 8)},
      {"UTF-32BE", "UTF-32BE", "UTF-8", rocket, true, 0,
       std::string("\0\0\0A\x00\x01\xf6\x00", 8)},
      {"beyond U+10FFFF in UTF-16", "UTF-16LE", "UTF-8", "A\xf4\x90\x80\x80",
       false, EILSEQ, std::string("A\0", 2)},
      {"a five-byte form in UTF-32", "UTF-32BE", "UTF-8",
       "\xf8\x88\x80\x80\x80", true, 0, std::string("\0\x20\0\0", 4)},
      {"truncated UTF-8", "UTF-16LE", "UTF-8", "\xe4\xb8", false, EINVAL, ""},
      {"UTF-16LE back", "UTF-8", "UTF-16LE",
       std::string("A\0\x3d\xd8\x00\xde", 6), true, 0, rocket},
      {"an odd byte", "UTF-8", "UTF-16LE", std::string("A\0B", 3), false,
       EINVAL, "A"},
      {"a lone low surrogate", "UTF-8", "UTF-16LE", std::string("\x00\xdc", 2),
       false, EILSEQ, ""},
      {"a high surrogate without a low one", "UTF-8", "UTF-16LE",
       std::string("\x3d\xd8" "A\0", 4), false, EILSEQ, ""},
      {"a high surrogate at the end", "UTF-8", "UTF-16BE",
       std::string("\xd8\x3d", 2), false, EINVAL, ""},
      {"UTF-32BE back", "UTF-8", "UTF-32BE",
       std::string("\0\0\0A\x00\x01\xf6\x00", 8), true, 0, rocket},
      {"0x7FFFFFFF in UTF-32", "UTF-8", "UTF-32BE",
       std::string("\x7f\xff\xff\xff", 4), false, EILSEQ, ""},
      {"a surrogate in UTF-32", "UTF-8", "UTF-32LE",
       std::string("\x00\xd8\0\0", 4), false, EILSEQ, ""},
      {"three bytes of UTF-32", "UTF-8", "UTF-32LE", std::string("A\0\0", 3),
       false, EINVAL, ""},
      {"Latin-1 through iconv", "UTF-8", "ISO-8859-1", "caf\xe9", true, 0,
       "caf\xc3\xa9"},
      {"iconv refuses a byte", "ASCII", "UTF-8", "ab\xc3\xa9", false, EILSEQ,
       "ab"},
      {"identity", "UTF-8", "utf-8", "\xff\xfe", true, 0, "\xff\xfe"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Converted r = convert(c.to, c.from, c.in);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.bytes, c.out);
  }
}

TEST(CharsetConverters, OutputGrowsAsNeeded) {
  std::string in(1000, 'x');
  charset_converter cvt = charset_converter_init(nullptr, "UTF-16LE", "UTF-8");
  conversion_buffer buf = {nullptr, 0, 0};
  ASSERT_TRUE(cvt.func(cvt.cd, reinterpret_cast<const unsigned char *>(in.data()),
                       in.size(), &buf));
  // Each x becomes two bytes. Seven steps of 256 hold 1792 bytes, too few for 2000, so an eighth
  // is needed.
  EXPECT_EQ(buf.len, 2000u);
  EXPECT_EQ(buf.asize, 2048u);  // eight steps of 256
  free(buf.text);
  conversion_buffer copy = {nullptr, 0, 0};
  convert_identity(nullptr, reinterpret_cast<const unsigned char *>(in.data()),
                   in.size(), &copy);
  EXPECT_EQ(copy.asize, 1250u);  // n + n / 4
  free(copy.text);
}

// start is the block to free, len the length reported for the text, and text a copy that also
// includes the sentinel and padding.
struct Input {
  std::string text;
  size_t len;
  unsigned char *start;
};

Input convert_input(const char *charset, const std::string &bytes) {
  // Leaves 16 spare bytes after the input for the sentinel and padding. buf is not freed here
  // after the call; callers release r.start instead.
  size_t size = bytes.size() + 16;
  unsigned char *buf = static_cast<unsigned char *>(malloc(size));
  memcpy(buf, bytes.data(), bytes.size());
  Input r = {"", 0, nullptr};
  unsigned char *text = _cpp_convert_input_buffer(nullptr, charset, buf, size,
                                                  bytes.size(), &r.start, &r.len);
  if (text) {
    // The text, its sentinel and the zero bytes after it.
    size_t bom = text - r.start;
    // A mark takes its bytes out of the 16 spare ones counted here: with a 3-byte mark, 13 bytes
    // follow the text, the sentinel and 12 zeros.
    r.text.assign(reinterpret_cast<char *>(text), r.len + 16 - bom);
  }
  return r;
}

TEST(InputConversion, SentinelPaddingAndByteOrderMark) {
  struct Case {
    const char *what, *charset;
    std::string bytes;
    // The sentinel is a newline, but a second carriage return after text ending in one; a newline
    // there would read as part of a CR LF pair.
    std::string text;  // the text and its sentinel
    // Counted in the converted text, so the two-byte UTF-16 mark is 3 here, its length in UTF-8.
    size_t bom;
  } cases[] = {
      {"plain UTF-8", "UTF-8", "int x;", "int x;\n", 0},
      {"ending in a carriage return", "UTF-8", "int x;\r", "int x;\r\r", 0},
      {"empty", "UTF-8", "", "\n", 0},
      {"a UTF-8 byte-order mark", "UTF-8", "\xef\xbb\xbfx\n", "x\n\n", 3},
      {"UTF-16LE with a byte-order mark", "UTF-16LE",
       std::string("\xff\xfex\0\n\0", 6), "x\n\n", 3},
      {"UTF-16LE without one", "UTF-16LE", std::string("x\0\r\0", 4), "x\r\r",
       0},
      {"Latin-1", "ISO-8859-1", "\xe9\n", "\xc3\xa9\n\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Input r = convert_input(c.charset, c.bytes);
    ASSERT_NE(r.start, nullptr);
    EXPECT_EQ(r.len, c.text.size() - 1);
    std::string expected = c.text + std::string(16 - c.bom - 1, '\0');
    EXPECT_EQ(r.text, expected);
    free(r.start);
  }
  // Both kinds of failure give no block and length 0. An unknown charset fails here, whereas
  // converter selection alone falls back to the identity.
  for (const char *set : {"UTF-16LE", "NO-SUCH-CHARSET"}) {
    SCOPED_TRACE(set);
    Input bad = convert_input(set, std::string("\x00\xdc", 2));
    EXPECT_EQ(bad.start, nullptr);
    EXPECT_EQ(bad.len, 0u);
  }
}

TEST(ConvertedSource, FilesInOtherCharacterSets) {
  testkit::TempDir dir;
  struct Case {
    const char *what, *file;
    std::string bytes;
    const char *charset;
    // An empty string marks the failing cases, so an empty but readable file cannot be expressed
    // in this table.
    std::string text;  // null-free expectations; empty means unreadable
  } cases[] = {
      {"UTF-16LE with a byte-order mark", "bom16.c",
       std::string("\xff\xfei\0n\0t\0 \0x\0;\0\n\0", 16), "UTF-16LE",
       "int x;\n"},
      {"UTF-16LE without one", "plain16.c",
       std::string("i\0n\0t\0 \0x\0;\0\n\0", 14), "UTF-16LE", "int x;\n"},
      {"UTF-16 with a big-endian mark", "be16.c",
       std::string("\xfe\xff\0x\0\n", 6), "UTF-16", "x\n"},
      {"Latin-1", "latin1.c", "char *s = \"caf\xe9\";\n", "ISO-8859-1",
       "char *s = \"caf\xc3\xa9\";\n"},
      {"UTF-8 with a byte-order mark", "bom8.c", "\xef\xbb\xbfint y;\n",
       nullptr, "int y;\n"},
      {"broken UTF-16", "broken.c", std::string("\x00\xdc", 2), "UTF-16LE",
       ""},
      {"a set iconv does not know", "unknown.c", "int z;\n",
       "NO-SUCH-CHARSET", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::write_file(dir / c.file, c.bytes);
    converted_source src = cpp_read_converted_source((dir / c.file).c_str(),
                                                     c.charset);
    if (c.text.empty()) {
      EXPECT_EQ(src.to_free, nullptr);
      EXPECT_EQ(src.data, nullptr);
      EXPECT_EQ(src.len, 0u);
      continue;
    }
    ASSERT_NE(src.data, nullptr);
    EXPECT_EQ(std::string(src.data, src.len), c.text);
    EXPECT_EQ(src.data[src.len], '\n');  // the sentinel
    // data lies past to_free when a byte-order mark was skipped, so to_free is the pointer to
    // release.
    EXPECT_GE(src.data, src.to_free);
    free(src.to_free);
  }
  // A directory is reported the same way as a missing file.
  for (const std::string &path : {dir / "missing.c", dir.path()}) {
    SCOPED_TRACE(path);
    converted_source src = cpp_read_converted_source(path.c_str(), nullptr);
    EXPECT_EQ(src.to_free, nullptr);
    EXPECT_EQ(src.data, nullptr);
    EXPECT_EQ(src.len, 0u);
  }
}

TEST(ConvertedSource, EmptyPathReadsStandardInput) {
  testkit::RunOptions opts;
  // The literal is split because "\xfea" would take the a as another hex digit.
  opts.stdin_data = std::string("\xff\xfe" "a\0b\0", 6);
  testkit::RunResult r =
      testkit::run_program({CONVERTED_SOURCE_CLIENT, "", "UTF-16LE"}, opts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ab");
  // Standard input larger than one read buffer.
  opts.stdin_data = std::string(20000, 'q');
  // Without a charset argument the client passes null, and the bytes come back unchanged.
  r = testkit::run_program({CONVERTED_SOURCE_CLIENT, ""}, opts);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, opts.stdin_data);
}

}  // namespace
