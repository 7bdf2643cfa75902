// UTF-8 decoding and encoding, validity, display widths and the column
// conversions.  Expected widths follow the Unicode 15.0 width rules.
#include "libvexelpre/charset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Holds the charset functions to tables of expected answers: widths of single characters, byte and
// display columns converted both ways, the cursor that the column counts can be stepped through
// with, and the UTF-8 decoder, encoder and validity check. The tests share no state; each builds
// the policy or buffer it needs, so a tab stop or an undecoded byte width set in one has no effect
// on another. The decoder and the validity check are tested apart because they accept different
// ranges.
TEST(DisplayWidth, CharacterWidths) {
  // Many rows sit in pairs on the two sides of a range edge, where an off-by-one in a width table
  // would show: U+036F takes no column and U+0370 takes one, U+2A6DF takes two and U+2A6E0 one.
  struct Case {
    cppchar_t c;
    int width;
  } cases[] = {
      {'a', 1},      {0x00AD, 1},   {0x02FF, 1},   {0x0300, 0},
      {0x0301, 0},   {0x036F, 0},   {0x0370, 1},   {0x0600, 1},
      {0x1100, 2},   {0x115F, 2},   {0x1160, 0},   {0x11FF, 0},
      {0x1200, 1},   {0x200B, 0},   {0x200F, 0},   {0x2010, 1},
      {0x2E80, 2},   {0x2E99, 2},   {0x2E9A, 1},   {0x3000, 2},
      {0x3029, 2},   {0x302A, 0},   {0x4E2D, 2},   {0x65E5, 2},
      {0xAC00, 2},   {0xD7A3, 2},   {0xD7B0, 0},   {0xFF01, 2},
      {0x1F5FB, 2},  {0x1F600, 2},  {0x1F64F, 2},  {0x1F680, 2},
      {0x20000, 2},  {0x2A6DF, 2},  {0x2A6E0, 1},  {0x31350, 2},
      {0x323AF, 2},  {0xE0001, 0},  {0xE0020, 0},  {0xE007F, 0},
      {0xE0100, 0},  {0xE01EF, 0},  {0xE0200, 1},  {0x10FFFF, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.c);
    EXPECT_EQ(cpp_char_display_width(c.c), c.width);
  }
}

// The result is the width of the line's first byte_column bytes. Inside a character the bytes seen
// so far count one column each, so for a three-byte wide character byte columns 1, 2 and 3 give 1,
// 2 and 2.
TEST(DisplayWidth, ByteColumnToDisplayColumn) {
  struct Case {
    const char *line;
    int byte_column;
    int display_column;
  } cases[] = {
      {"\tx", 1, 8},  // the tab runs to the tab stop
      {"\tx", 2, 9},
      {"ab\tx", 3, 8},
      {"ab\tx", 4, 9},
      {"abc\tx", 4, 8},        // a tab after 3 columns takes 5
      {"abcdefgh\tx", 9, 16},  // after 8 columns it takes 8
      {"x", 1, 1},
      {"\xe6\x97\xa5x", 1, 1},  // part of a character counts as bytes
      {"\xe6\x97\xa5x", 2, 2},
      {"\xe6\x97\xa5x", 3, 2},  // the whole wide character
      {"\xe6\x97\xa5x", 4, 3},
      {"e\xcc\x81x", 3, 1},  // a combining accent takes none
      {"e\xcc\x81x", 4, 2},
      {"\xc3\xa9", 2, 1},
      {"abcd", 10, 10},  // past the end: one column per byte
      {"\xffx", 1, 1},   // an undecodable byte
      {"\xffx", 2, 2},
      {"ab", 0, 0},
  };
  display_column_policy policy(8);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " @" << c.byte_column);
    EXPECT_EQ(cpp_byte_to_display_column(c.line, strlen(c.line),
                                         c.byte_column, policy),
              c.display_column);
  }
  // The undecodable byte now takes 4 columns and the x takes 1, which gives 5; under the default
  // policy above the same bytes gave 2.
  display_column_policy wide_bytes(8);
  wide_bytes.undecoded_byte_width = 4;
  EXPECT_EQ(cpp_byte_to_display_column("\xffx", 2, 2, wide_bytes), 5);
}

// Characters are consumed whole until the wanted column is reached or passed, so column 1 of a
// wide character already gives the byte after it. Past the end each missing column adds a byte:
// two_wide has 4 columns in 6 bytes, so column 6 gives 6 + 2 = 8. A negative column gives 0.
TEST(DisplayWidth, DisplayColumnToByteColumn) {
  const char two_wide[] = "\xe4\xb8\xad\xe4\xb8\xad";
  struct Case {
    const char *line;
    int display_column;
    int byte_column;
  } cases[] = {
      {two_wide, 0, 0},  {two_wide, 1, 3}, {two_wide, 2, 3},
      {two_wide, 3, 6},  // the second character is consumed whole
      {two_wide, 6, 8},  {"ab", 5, 5},     {"\tx", 1, 1},
      {"\tx", 9, 2},     {"ab", -1, 0},
  };
  display_column_policy policy(8);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " @" << c.display_column);
    EXPECT_EQ(cpp_display_to_byte_column(c.line, strlen(c.line),
                                         c.display_column, policy),
              c.byte_column);
  }
}

TEST(DisplayWidth, CursorOverALine) {
  display_column_policy policy(4);
  policy.undecoded_byte_width = 3;
  // Eight bytes: a, a tab, a three-byte wide character, z, and the first two bytes of a three-byte
  // sequence that the end of the line cuts off.
  const char line[] = "a\t\xe6\x97\xa5z\xe4\xb8";
  cpp_display_width_computation dw(line, strlen(line), policy);
  struct Step {
    int width;
    int start, next;  // byte offsets
    bool valid;
    cppchar_t ch;
  } steps[] = {
      {1, 0, 1, true, 'a'},
      {3, 1, 2, true, '\t'},  // from column 1 to the stop at 4
      {2, 2, 5, true, 0x65E5},
      {1, 5, 6, true, 'z'},
      {3, 6, 7, false, 0xE4},  // a truncated sequence: one byte a step
      {3, 7, 8, false, 0xB8},
  };
  int columns = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.start);
    // Stops the test if the cursor finishes early, so it is not advanced past the end of the line.
    ASSERT_FALSE(dw.done());
    decoded_codepoint cp;
    EXPECT_EQ(dw.advance_codepoint(&cp), s.width);
    columns += s.width;
    EXPECT_EQ(cp.start, line + s.start);
    EXPECT_EQ(cp.next, line + s.next);
    EXPECT_EQ(cp.valid, s.valid);
    // For a byte that does not decode, ch holds the byte itself and valid is false.
    EXPECT_EQ(cp.ch, s.ch);
    EXPECT_EQ(dw.bytes_processed(), s.next);
    EXPECT_EQ(dw.display_cols_processed(), columns);
  }
  EXPECT_TRUE(dw.done());
  EXPECT_EQ(dw.bytes_left(), 0);

  cpp_display_width_computation again(line, strlen(line), policy);
  // The return value is the columns passed by this call, not the running total. The a takes 1 and
  // the tab 3, so asking for 2 gives 4; the rest of the line has 13 - 4 = 9.
  EXPECT_EQ(again.advance_display_columns(2), 4);  // overshoots by the tab
  EXPECT_EQ(again.advance_display_columns(100), 9);
  EXPECT_TRUE(again.done());
}

// The constructor does the checking, so building a temporary is enough. EXPECT_DEATH runs it in a
// child process and matches its error output; the first pattern leaves the line number open but
// fixes the file's path.
TEST(DisplayWidth, PolicyChecks) {
  display_column_policy no_tab(0);
  EXPECT_DEATH(cpp_display_width_computation(" ", 1, no_tab),
               "internal compiler error: in cpp_display_width_computation, "
               "at libvexelpre/display-width.cc:[0-9]+");
  display_column_policy no_callback(8);
  no_callback.width_cb = nullptr;
  EXPECT_DEATH(cpp_display_width_computation(" ", 1, no_callback),
               "in cpp_display_width_computation, at libvexelpre/");
}

// EINVAL means the input ends before the character does, EILSEQ that the bytes cannot form one.
// Five- and six-byte forms up to 0x7FFFFFFF decode here. For c3 a9, the low bits 3 and 0x29 join
// as 3 * 64 + 0x29 = 0xE9.
TEST(Utf8, DecodeOne) {
  struct Case {
    std::string bytes;
    int result;
    cppchar_t value;
    size_t consumed;
  } cases[] = {
      {"A", 0, 'A', 1},
      {"\xc3\xa9", 0, 0xE9, 2},
      {"\xe4\xb8\xad", 0, 0x4E2D, 3},
      {"\xf0\x9f\x9a\x80", 0, 0x1F680, 4},
      {"\xf8\x88\x80\x80\x80", 0, 0x200000, 5},
      {"\xfc\x84\x80\x80\x80\x80", 0, 0x4000000, 6},
      {"\xfd\xbf\xbf\xbf\xbf\xbf", 0, 0x7FFFFFFF, 6},
      {"", EINVAL, 0, 0},
      {"\xc3", EINVAL, 0, 0},
      {"\xe4\xb8", EINVAL, 0, 0},
      {"\x80", EILSEQ, 0, 0},
      {"\xfe", EILSEQ, 0, 0},
      {"\xc3\x41", EILSEQ, 0, 0},
      {std::string("\xc0\x80", 2), EILSEQ, 0, 0},  // overlong
      {"\xe0\x80\xaf", EILSEQ, 0, 0},
      {"\xf8\x80\x80\x80\xaf", EILSEQ, 0, 0},
      {"\xed\xa0\x80", EILSEQ, 0, 0},  // a surrogate
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const unsigned char *p =
        reinterpret_cast<const unsigned char *>(c.bytes.data());
    const unsigned char *cursor = p;
    size_t left = c.bytes.size();
    cppchar_t value = 0;
    EXPECT_EQ(utf8_decode_one(&cursor, &left, &value), c.result);
    // The cursor and the remaining count must move together on success, and both stay put on an
    // error.
    EXPECT_EQ((size_t)(cursor - p), c.consumed);
    EXPECT_EQ(left, c.bytes.size() - c.consumed);
    // The value in an error row is only a filler, so it is not compared.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// The rows include the points where the length changes: 0x7FF is the last two-byte value and 0x800
// the first of three bytes, 0xFFFF the last of three and 0x10000 the first of four.
TEST(Utf8, EncodeOne) {
  struct Case {
    cppchar_t c;
    std::string bytes;
  } cases[] = {
      {'A', "A"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFC0, "\xe0\xbf\x80"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0x200000, "\xf8\x88\x80\x80\x80"},
      {0x7FFFFFFF, "\xfd\xbf\xbf\xbf\xbf\xbf"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.c);
    // Eight bytes leave room for the longest form, which is six.
    unsigned char buf[8] = {};
    unsigned char *out = buf;
    size_t room = sizeof buf;
    ASSERT_EQ(utf8_encode_one(c.c, &out, &room), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), out - buf), c.bytes);
    EXPECT_EQ(room, sizeof buf - c.bytes.size());
    // And back.
    const unsigned char *in = buf;
    size_t left = out - buf;
    cppchar_t back = 0;
    EXPECT_EQ(utf8_decode_one(&in, &left, &back), 0);
    EXPECT_EQ(back, c.c);
  }
  unsigned char small[1] = {0};
  unsigned char *out = small;
  size_t room = 1;
  // The character needs two bytes and one is free. The call must fail before writing anything,
  // leaving the pointer, the room and the buffer as they were.
  EXPECT_EQ(utf8_encode_one(0xE9, &out, &room), E2BIG);
  EXPECT_EQ(out, small);
  EXPECT_EQ(room, 1u);
  EXPECT_EQ(small[0], 0);
}

// Stricter than utf8_decode_one: five-byte forms and values above U+10FFFF are refused. For f4 90
// 80 80 the value is 0x100000 + 0x10000 = 0x110000, just past the limit; c1 bf would be 0x7F,
// which fits in one byte.
TEST(Utf8, ValidityAndByteOrderMark) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xe2\x80\x98", true},
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xf4\x90\x80\x80", false},  // above it
      {"\xed\xa0\x80", false},      // a surrogate
      {std::string("\xc0\x80", 2), false},
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},  // overlong three-byte form
      {"\xf0\x8f\xbf\xbf", false},
      {"\xf8\x88\x80\x80\x80", false},  // five bytes
      {"\xf5\x80\x80\x80", false},
      {"\xc3", false},
      {"a\x80", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(cpp_is_valid_utf8(c.bytes.data(), c.bytes.size()), c.valid);
  }
  EXPECT_EQ(cpp_utf8_bom_length("\xef\xbb\xbfx", 4), 3);
  EXPECT_EQ(cpp_utf8_bom_length("\xef\xbb\xbf", 3), 3);
  // A mark cut short counts as no mark, so the result is 3 or 0 and not a partial length.
  EXPECT_EQ(cpp_utf8_bom_length("\xef\xbb", 2), 0);
  EXPECT_EQ(cpp_utf8_bom_length("abc", 3), 0);
}

}  // namespace
