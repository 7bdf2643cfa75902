// The formatted-output engine: conversions, flags, widths, precisions,
// positional arguments, "%b", "%n", the caller's buffer and the failures.

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format.h"

namespace {

// Exercises the formatting functions directly, in process, comparing the text, length and errno
// they produce with literal expectations. Most tests pass a format and its arguments through run,
// which calls format_engine without a buffer and packs the result into an Outcome; check then
// compares a table of such outcomes. Tests of the caller's buffer, of format_alloc and of
// stream_printf bypass run, because they need the returned pointer, count or stream itself. Heap
// results are freed in the helper or test that received them.
struct Outcome {
  bool ok;
  std::string text;
  int err;
};

// Clears errno before the call and saves it straight after, so err belongs to this format alone. A
// null result becomes ok == false with empty text; on success err is reported as 0 whatever errno
// holds.
Outcome run(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  size_t length = 0;
  errno = 0;
  char *text = format_engine(nullptr, &length, format, ap);
  int err = errno;
  va_end(ap);
  if (!text)
    return {false, "", err};
  std::string s(text, length);
  // The reported length must agree with the terminator, which also means a format that outputs a
  // NUL byte, such as "%c" with 0, can't be tested through this helper.
  EXPECT_EQ(strlen(text), length) << format;
  free(text);
  return {true, s, 0};
}

// The format field is only a label for failure messages and may differ from what was formatted, as
// in "%s null". The outcome is computed while the table is being built, before check sees any row.
struct Row {
  const char *format;
  std::string expected;
  Outcome got;
};

void check(const std::vector<Row> &rows) {
  for (const auto &row : rows) {
    // Checked apart from the text because a failed call also yields empty text, which would
    // otherwise pass for rows that expect "".
    EXPECT_TRUE(row.got.ok) << row.format << " failed, errno " << row.got.err;
    EXPECT_EQ(row.expected, row.got.text) << "format " << row.format;
  }
}

// The length modifiers must narrow the promoted int: 70000 - 65536 gives 4464 for "%hd", 300 - 256
// gives 44 for "%hhd", and 255 becomes -1 as a signed char. "%wf8u" turning 511 into 255 relies on
// the fast 8-bit type really being 8 bits wide.
TEST(UtilFormatEngine, IntegerConversionsAndFlags) {
  check({
      {"%d", "42", run("%d", 42)},
      {"%i", "-7", run("%i", -7)},
      {"%5d|", "   42|", run("%5d|", 42)},
      {"%-5d|", "42   |", run("%-5d|", 42)},
      {"%+d", "+5", run("%+d", 5)},
      {"% d", " 5", run("% d", 5)},
      {"%05d", "00042", run("%05d", 42)},
      {"%.3d", "007", run("%.3d", 7)},
      {"%x", "ff", run("%x", 255u)},
      {"%X", "FF", run("%X", 255u)},
      {"%#x", "0xff", run("%#x", 255u)},
      {"%o", "10", run("%o", 8u)},
      {"%#o", "010", run("%#o", 8u)},
      {"%u", "4294967295", run("%u", 4294967295u)},
      {"%'d", "1234567", run("%'d", 1234567)},
      {"%hd", "4464", run("%hd", 70000)},
      {"%hu", "1", run("%hu", 65537)},
      {"%hhd", "44", run("%hhd", 300)},
      {"%hhd neg", "-1 neg", run("%hhd neg", 255)},
      {"%hhu", "44", run("%hhu", 300)},
      {"%ld", "-5", run("%ld", -5L)},
      {"%lu", "5", run("%lu", 5UL)},
      {"%lld", "9223372036854775807", run("%lld", LLONG_MAX)},
      {"%llu", "18446744073709551615", run("%llu", ULLONG_MAX)},
      {"%jd", "-9223372036854775808", run("%jd", (intmax_t)INT64_MIN)},
      {"%zu", "12", run("%zu", (size_t)12)},
      {"%td", "-3", run("%td", (ptrdiff_t)-3)},
      {"%w8d", "44", run("%w8d", 300)},
      {"%w16u", "4464", run("%w16u", 70000)},
      {"%w32d", "-2147483648", run("%w32d", INT32_MIN)},
      {"%w64d", "-9223372036854775808", run("%w64d", INT64_MIN)},
      {"%wf8u", "255", run("%wf8u", 511)},
      {"%wf64x", "ffffffffffffffff", run("%wf64x", UINT64_MAX)},
  });
}

// The "%g" rows sit on both sides of its switch of style: 0.0001 has exponent -4 and stays in
// fixed notation, while 1e-10 goes to exponent form. With "#", trailing zeros are kept up to six
// significant digits.
TEST(UtilFormatEngine, FloatingConversions) {
  check({
      {"%f", "1.500000", run("%f", 1.5)},
      {"%.2f", "3.14", run("%.2f", 3.14159)},
      {"%10.3f|", "     3.142|", run("%10.3f|", 3.14159)},
      {"%-8.1f|", "2.5     |", run("%-8.1f|", 2.5)},
      {"%+.1f", "+2.0", run("%+.1f", 2.0)},
      {"%e", "1.234568e+04", run("%e", 12345.678)},
      {"%E", "1.234568E+04", run("%E", 12345.678)},
      {"%g", "0.0001", run("%g", 0.0001)},
      {"%G", "1E-10", run("%G", 1e-10)},
      {"%#g", "1.00000", run("%#g", 1.0)},
      {"%a", "0x1p+0", run("%a", 1.0)},
      {"%A", "0X1P+1", run("%A", 2.0)},
      {"%F", "INF", run("%F", 1.0 / 0.0)},
      {"%Lf", "2.500000", run("%Lf", (long double)2.5)},
      {"%Le", "1.000000e+00", run("%Le", (long double)1)},
  });
}

// Null narrow and wide strings both print as "(NULL)" instead of being dereferenced. The wide rows
// use ASCII letters only, so they convert in the C locale too.
TEST(UtilFormatEngine, CharactersStringsAndPointers) {
  check({
      {"%c", "x", run("%c", 'x')},
      {"%3c|", "  x|", run("%3c|", 'x')},
      {"%-3c|", "x  |", run("%-3c|", 'x')},
      {"%lc", "y", run("%lc", (wint_t)L'y')},
      {"%C", "z", run("%C", (wint_t)L'z')},
      {"%s", "abc", run("%s", "abc")},
      {"%.2s", "ab", run("%.2s", "abc")},
      {"%5s|", "  abc|", run("%5s|", "abc")},
      {"%-5s|", "abc  |", run("%-5s|", "abc")},
      {"%s null", "(NULL)", run("%s", (const char *)nullptr)},
      {"%ls", "wide", run("%ls", L"wide")},
      {"%S", "wide", run("%S", L"wide")},
      {"%ls null", "(NULL)", run("%ls", (const wchar_t *)nullptr)},
      {"%p", "0x1234", run("%p", (void *)0x1234)},
      {"100%%", "100%", run("100%%")},
      {"a%%b%%", "a%b%", run("a%%b%%")},
      {"plain", "plain text", run("plain text")},
      {"empty", "", run("")},
  });
}

// A negative width from an argument means left-justify in its absolute value, so -5 with 42 gives
// "42   ". A negative precision counts as none given. In "%*.*s" the cut comes before the padding:
// "abc" shrinks to "ab", then gets three spaces.
TEST(UtilFormatEngine, WidthAndPrecisionFromArguments) {
  check({
      {"%*d|", "   42|", run("%*d|", 5, 42)},
      {"%-*d|", "42   |", run("%-*d|", 5, 42)},
      {"%*d negative", "42   |", run("%*d|", -5, 42)},
      {"%.*f", "3.14", run("%.*f", 2, 3.14159)},
      {"%.*d negative", "7", run("%.*d", -1, 7)},
      {"%*.*s|", "   ab|", run("%*.*s|", 5, 2, "abc")},
      {"%.*s", "", run("%.*s", 0, "abc")},
  });
}

// Widths and precisions can name positions too: "%3$.*2$f %1$d" with 9, 2, 1.5 prints the third
// argument to two decimals, then the first, giving "1.50 9". One argument may also be used twice.
TEST(UtilFormatEngine, PositionalArguments) {
  check({
      {"%2$s %1$s", "b a", run("%2$s %1$s", "a", "b")},
      {"%1$s %1$s", "x x", run("%1$s %1$s", "x")},
      {"%2$*1$d|", "   42|", run("%2$*1$d|", 5, 42)},
      {"%3$.*2$f %1$d", "1.50 9", run("%3$.*2$f %1$d", 9, 2, 1.5)},
      {"%1$d %2$lld %3$s", "1 2 three", run("%1$d %2$lld %3$s", 1, 2LL, "three")},
  });
}

// An explicit precision switches off zero padding, so "%08.4b" of 1 is four digits after four
// spaces. The "0b" prefix counts towards the width, as in "0b000101" for width 8, and is dropped
// for zero. Precision 40 asks for more digits than the value's type has bits.
TEST(UtilFormatEngine, BinaryConversion) {
  check({
      {"%b", "101", run("%b", 5u)},
      {"%#b", "0b101", run("%#b", 5u)},
      {"%#b zero", "0", run("%#b", 0u)},
      {"%b zero", "0", run("%b", 0u)},
      {"%.0b", "", run("%.0b", 0u)},
      {"%08b", "00000101", run("%08b", 5u)},
      {"%-6b|", "101   |", run("%-6b|", 5u)},
      {"%6b|", "   101|", run("%6b|", 5u)},
      {"%.4b", "0001", run("%.4b", 1u)},
      {"%08.4b", "    0001", run("%08.4b", 1u)},
      {"%#08b", "0b000101", run("%#08b", 5u)},
      {"%*b", "  11", run("%*b", 4, 3u)},
      {"%-*b", "11  |", run("%-*b|", -4, 3u)},
      {"%.*b", "011", run("%.*b", 3, 3u)},
      {"%.*b negative", "11", run("%.*b", -3, 3u)},
      {"%hhb", "1", run("%hhb", 257)},
      {"%hb", "1", run("%hb", 65537)},
      {"%b max", "11111111111111111111111111111111", run("%b", 4294967295u)},
      {"%llb", std::string(64, '1'), run("%llb", ULLONG_MAX)},
      {"%.40b", std::string(39, '0') + "1", run("%.40b", 1u)},
      {"%1000b", std::string(999, ' ') + "1", run("%1000b", 1u)},
  });
}

// The starting value -1 shows whether a count was stored at all. In the second format "%5d"
// produces 5 bytes before "%hhn", and "xy" raises the total to 7 for "%lln".
TEST(UtilFormatEngine, CountConversionStoresBytesSoFar) {
  int n = -1;
  signed char hh = -1;
  long long ll = -1;
  Outcome o = run("abc%n", &n);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ("abc", o.text);
  EXPECT_EQ(3, n);
  o = run("%5d%hhn%s%lln", 1, &hh, "xy", &ll);
  EXPECT_EQ("    1xy", o.text);
  EXPECT_EQ(5, hh);
  EXPECT_EQ(7, ll);
}

// A position that is skipped fails because its type is unknown, and without that the arguments
// after it can't be reached. One position used with two types fails as well, including when it
// serves as both an int width and a string.
TEST(UtilFormatEngine, MalformedFormatsFailWithEinval) {
  struct Bad {
    const char *what;
    Outcome got;
  } rows[] = {
      {"%2$s alone", run("%2$s", "a", "b")},
      {"%0$d", run("%0$d", 1)},
      {"%1$d %1$s conflicting types", run("%1$d %1$s", 1)},
      {"%1$*1$d width not int", run("%1$*1$s", "x")},
      {"%99999999999$d overflowing position", run("%99999999999$d", 1)},
      {"%k unknown conversion", run("%k", 1)},
      {"trailing %", run("abc%")},
      {"%w12d bad exact width", run("%w12d", 1)},
      {"%w unsized", run("%wd", 1)},
      {"%lq", run("%lq", 1)},
  };
  for (const auto &row : rows) {
    EXPECT_FALSE(row.got.ok) << row.what;
    EXPECT_EQ(EINVAL, row.got.err) << row.what;
  }
}

TEST(UtilFormatEngine, UnencodableWideCharacterFailsWithEilseq) {
  // The euro sign has no encoding in the POSIX locale.
  Outcome o = run("x%lcy", (wint_t)0x20AC);
  // The "x" before the bad character doesn't survive as partial output; the whole call fails.
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(EILSEQ, o.err);
  o = run("%ls", L"\x20AC");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(EILSEQ, o.err);
}

// The width is INT_MAX + 1. This reports EOVERFLOW, unlike an overflowing argument position, which
// is EINVAL.
TEST(UtilFormatEngine, OverlongDirectiveFailsWithOverflow) {
  Outcome o = run("%2147483648d", 1);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(EOVERFLOW, o.err);
}

// On entry length holds the buffer's capacity, on return the length of the text. The result may be
// the buffer or a heap block, so callers must compare the two before freeing.
char *format_into(char *buffer, size_t *length, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *result = format_engine(buffer, length, format, ap);
  va_end(ap);
  return result;
}

TEST(UtilFormatEngine, ResultUsesCallersBufferOnlyWhenItFits) {
  char buffer[8];
  size_t length = sizeof buffer;
  // Seven bytes and the terminator fit exactly.
  char *r = format_into(buffer, &length, "%s%d", "abcdef", 7);
  EXPECT_EQ(buffer, r);
  EXPECT_EQ(7u, length);
  EXPECT_STREQ("abcdef7", r);

  // The previous call overwrote length with 7, so the capacity has to be restored before each
  // reuse.
  length = sizeof buffer;
  // Eight characters and the terminator need nine bytes, one more than the buffer has.
  r = format_into(buffer, &length, "%s%d", "abcdefg", 8);
  ASSERT_NE(nullptr, r);
  EXPECT_NE(buffer, r);
  EXPECT_EQ(8u, length);
  EXPECT_STREQ("abcdefg8", r);
  free(r);

  // Literal text only, one byte too long.
  length = sizeof buffer;
  r = format_into(buffer, &length, "12345678");
  EXPECT_NE(buffer, r);
  EXPECT_STREQ("12345678", r);
  free(r);
}

// The first result is 20003 bytes long, far beyond any small initial allocation.
TEST(UtilFormatEngine, LongResultsGrow) {
  std::string big(10000, 'q');
  Outcome o = run("<%s|%s>", big.c_str(), big.c_str());
  EXPECT_TRUE(o.ok);
  EXPECT_EQ("<" + big + "|" + big + ">", o.text);
  o = run("%5000d", 1);
  EXPECT_EQ(std::string(4999, ' ') + "1", o.text);
  // More directives and arguments than the lists hold inline.
  o = run("%d%d%d%d%d%d%d%d%d%d%s", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "!");
  EXPECT_EQ("0123456789!", o.text);
}

int alloc_with(char **out, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = format_alloc(out, format, ap);
  va_end(ap);
  return n;
}

TEST(UtilFormatEngine, FormatAllocReturnsLength) {
  char *out = nullptr;
  EXPECT_EQ(8, alloc_with(&out, "%s=%04d", "key", 12));
  EXPECT_STREQ("key=0012", out);
  free(out);
  // The earlier result is already freed, and the failing call leaves nothing to release. Errno is
  // read next, before another library call can change it.
  EXPECT_EQ(-1, alloc_with(&out, "%q"));
  EXPECT_EQ(EINVAL, errno);
}

TEST(UtilFormatEngine, FormatToStreamWritesEverything) {
  FILE *f = tmpfile();
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(6, stream_printf(f, "%s-%d", "ab", 123));
  std::string big(3000, 'z');
  EXPECT_EQ(3000, stream_printf(f, "%s", big.c_str()));
  const char *bad = "%y";  // not checked at compile time
  EXPECT_EQ(-1, stream_printf(f, bad, 1));
  // Has to come before rewind, which clears the error indicator.
  EXPECT_TRUE(ferror(f)) << "a failed format marks the stream";
  rewind(f);
  std::string content;
  int c;
  while ((c = fgetc(f)) != EOF)
    content += (char)c;
  // Also shows that the failed format wrote nothing to the stream.
  EXPECT_EQ("ab-123" + big, content);
  fclose(f);
}

}  // namespace
