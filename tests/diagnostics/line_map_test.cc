// Locations without a line-map set, annotated locations and display widths.
#include "libvexelpre/charset.h"
#include "libvexelpre/line-map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LineMaps, LocationsZeroAndOneNeedNoSet) {
  // The set is null throughout, so each of these functions must deal with the two reserved values
  // before it looks into the set.
  for (location_t loc : {UNKNOWN_LOCATION, BUILTINS_LOCATION}) {
    SCOPED_TRACE(loc);
    EXPECT_FALSE(linemap_in_system_header(nullptr, loc));
    // A non-null dummy that is not dereferenced: the null check below passes only if the call
    // really wrote to the pointer.
    const ordinary_line_map *map = reinterpret_cast<ordinary_line_map *>(1);
    EXPECT_EQ(linemap_resolve_location(nullptr, loc, LRK_SPELLING_LOCATION,
                                       &map),
              loc);
    EXPECT_EQ(map, nullptr);
    expanded_location x = linemap_expand_location(nullptr, nullptr, loc);
    EXPECT_EQ(x.file, nullptr);
    EXPECT_EQ(x.line, 0);
    source_span span = linemap_location_range(nullptr, loc);
    EXPECT_EQ(span.start, loc);
    EXPECT_EQ(span.finish, loc);
    EXPECT_EQ(linemap_pure_location(nullptr, loc), loc);
  }
  // The sign runs opposite to strcmp: negative means the first location comes after the second,
  // and equal locations belong to the non-negative side.
  EXPECT_GE(linemap_compare_locations(nullptr, 0, 1), 0);
  EXPECT_GE(linemap_compare_locations(nullptr, 1, 1), 0);
  EXPECT_LT(linemap_compare_locations(nullptr, 1, 0), 0);
}

// Uses the location itself as the line and a fixed column 4, so a result shows which location was
// expanded and whether the column was overridden.
expanded_location fake_expander(location_t loc) {
  expanded_location x = {"f.c", (int)loc, 4, nullptr, false};
  return x;
}

TEST(LineMaps, AnnotatedLocationRangesAndFixits) {
  annotated_location al(nullptr, 7);
  ASSERT_EQ(al.range_count(), 1u);
  EXPECT_EQ(al.range_location(0), 7u);
  EXPECT_EQ(al.range_at(0)->display_kind, SHOW_RANGE_WITH_CARET);

  // Ranges past the three kept inline, and replacing one.
  for (location_t l = 10; l < 16; ++l)
    al.add_range(l, SHOW_RANGE_WITHOUT_CARET, nullptr);
  // The loop put 10 to 15 at indexes 1 to 6, so index i held 9 + i. Index 5 changes from 14 to 99
  // while its neighbours keep their values; an index equal to the count adds a new range.
  al.set_range(5, 99, SHOW_LINES_WITHOUT_RANGE);
  al.set_range(al.range_count(), 100, SHOW_RANGE_WITH_CARET);  // appends
  ASSERT_EQ(al.range_count(), 8u);
  EXPECT_EQ(al.range_location(3), 12u);
  EXPECT_EQ(al.range_location(5), 99u);
  EXPECT_EQ(al.range_at(5)->display_kind, SHOW_LINES_WITHOUT_RANGE);
  EXPECT_EQ(al.range_location(6), 15u);
  EXPECT_EQ(al.range_location(7), 100u);

  // Fix-its past the two kept inline own their text.
  char text[] = "abc\n";
  for (int i = 0; i < 5; ++i)
    al.add_fixit(20 + i, 21 + i, text);
  // Changing the caller's buffer exposes any fix-it that still points into it instead of at its
  // own copy.
  text[0] = 'z';
  ASSERT_EQ(al.fixit_count(), 5u);
  EXPECT_STREQ(al.fixit_at(4)->text, "abc\n");
  EXPECT_EQ(al.fixit_at(4)->length, 4u);
  EXPECT_TRUE(al.fixit_at(0)->ends_with_newline());
  // Empty text has no last character to test, so the answer must be false.
  al.add_fixit(1, 1, "");
  EXPECT_FALSE(al.fixit_at(5)->ends_with_newline());

  // Range 0 expands once and takes the column override.
  auto saved = annotated_location_expander;
  // The expander is a global shared with other tests in this process, so the old one is put back
  // at the end.
  annotated_location_expander = fake_expander;
  al.column_override = 9;
  expanded_location x = al.expand_range(0);
  EXPECT_EQ(x.line, 7);
  EXPECT_EQ(x.column, 9);
  // Range 2 is location 11 and keeps the expander's column: the override applies to range 0 alone.
  EXPECT_EQ(al.expand_range(2).column, 4);
  annotated_location_expander = saved;
}

TEST(DisplayWidth, CharacterWidths) {
  EXPECT_EQ(cpp_char_display_width('a'), 1);
  EXPECT_EQ(cpp_char_display_width(0xE9), 1);
  EXPECT_EQ(cpp_char_display_width(0x0301), 0);   // combining accent
  EXPECT_EQ(cpp_char_display_width(0x65E5), 2);   // CJK ideograph
  EXPECT_EQ(cpp_char_display_width(0x1F600), 2);  // emoji
}

TEST(DisplayWidth, ByteColumnToDisplayColumn) {
  display_column_policy policy(8);
  // Both columns count from 1. With tab stops every 8 columns, the tab in "ab\tx" fills columns 3
  // to 8, so x, at byte 4, lands in column 9.
  struct Case {
    const char *line;
    int byte_column;
    int display_column;
  } cases[] = {
      {"\tx", 2, 9},          // a tab runs to the next tab stop
      {"ab\tx", 4, 9},
      {"x", 1, 1},
      {"\xe6\x97\xa5x", 4, 3},  // a wide character takes two columns
      {"e\xcc\x81x", 4, 2},     // a combining accent takes none
      {"ab", 5, 5},             // past the end: one column per byte
      {"\xffx", 2, 2},          // an undecodable byte takes one column
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(cpp_byte_to_display_column(c.line, strlen(c.line),
                                         c.byte_column, policy),
              c.display_column);
  }
}

TEST(DisplayWidth, CursorOverALine) {
  display_column_policy policy(4);
  const char line[] = "a\t\xe6\x97\xa5z";
  cpp_display_width_computation dw(line, strlen(line), policy);
  cpp_decoded_char ch;
  EXPECT_EQ(dw.advance_codepoint(&ch), 1);
  EXPECT_EQ(ch.ch, (cppchar_t)'a');
  EXPECT_EQ(dw.advance_codepoint(), 3);  // tab from column 1 to 4
  // A character is not split: asking for one column takes the whole ideograph and returns 2. The
  // total is then 1 + 3 + 2 = 6.
  EXPECT_EQ(dw.advance_display_columns(1), 2);
  EXPECT_EQ(dw.display_cols_processed(), 6);
  EXPECT_EQ(dw.bytes_left(), 1);
  // The line ends before five columns are found, so the count returned is what was really passed.
  EXPECT_EQ(dw.advance_display_columns(5), 1);
  EXPECT_TRUE(dw.done());
}

TEST(Utf8, ValidityAndByteOrderMark) {
  EXPECT_TRUE(cpp_is_valid_utf8("plain", 5));
  EXPECT_TRUE(cpp_is_valid_utf8("\xc3\xa9\xe2\x80\x98", 5));
  // A lead byte whose continuation byte is cut off.
  EXPECT_FALSE(cpp_is_valid_utf8("\xc3", 1));
  // These bytes would decode to the surrogate U+D800, which UTF-8 does not allow.
  EXPECT_FALSE(cpp_is_valid_utf8("\xed\xa0\x80", 3));
  // This would be U+110000, one past the last code point.
  EXPECT_FALSE(cpp_is_valid_utf8("\xf4\x90\x80\x80", 4));
  EXPECT_EQ(cpp_utf8_bom_length("\xef\xbb\xbfx", 4), 3);
  // An incomplete mark counts as no mark, not as two bytes to skip.
  EXPECT_EQ(cpp_utf8_bom_length("\xef\xbb", 2), 0);
  EXPECT_EQ(cpp_utf8_bom_length("abc", 3), 0);
}

}  // namespace
