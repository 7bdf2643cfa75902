// Per-character spans of a literal, read from its location in the line map.
#include "maps_fixture.h"

#include "libvexelpre/substring-ranges.h"

namespace {

class SubstringTest : public maptest::MapsTest {};

TEST_F(SubstringTest, ReaderWalksTheColumnsOfTheLiteral) {
  set.default_range_bits = 5;
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "s.c", 1);
  linemap_start_line(&set, 1, 80);
  const ordinary_line_map *map = &set.info_ordinary.maps[0];
  location_t quote = linemap_column_location(&set, 9);
  // The literal's token carries a packed range; the reader starts at its
  // start and steps one column (32 locations) at a time.
  location_t token = linemap_combine_location(&set, quote, quote,
                                              quote + (4 << 5), nullptr, 0);
  ASSERT_NE(token, quote);
  literal_location_reader reader(token, &set);
  substring_range_list ranges;
  ranges.add_ranges(12, reader);
  ranges.add_range(source_span{quote, quote + (2 << 5)});
  EXPECT_EQ(ranges.count(), 13);
  EXPECT_EQ(ranges.capacity(), 16);  // 8, doubled once
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    source_span span = ranges.range(i);
    EXPECT_EQ(span.start, span.finish);
    expanded_location x = linemap_expand_location(&set, map, span.start);
    EXPECT_EQ(x.line, 1);
    EXPECT_EQ(x.column, 9 + i);
  }
  EXPECT_EQ(ranges.range(12).finish, quote + (2 << 5));
}

TEST_F(SubstringTest, MacroTokensAndLocationsWithoutColumns) {
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "s.c", 1);
  linemap_start_line(&set, 1, 80);
  location_t spelled = linemap_column_location(&set, 3);
  const macro_line_map *m = linemap_add_macro_map(&set, nullptr, spelled, 1);
  location_t token = linemap_note_macro_token(m, 0, spelled, spelled);
  // A literal from a macro is read where it was spelled.
  literal_location_reader reader(token, &set);
  EXPECT_EQ(reader.next_range().start, spelled);
  EXPECT_EQ(reader.next_range().start, spelled + 1);
  // Without columns every character gets the same location.
  literal_location_reader flat(LINE_MAP_MAX_LOCATION_WITH_COLS + 5, nullptr);
  EXPECT_EQ(flat.next_range().start, LINE_MAP_MAX_LOCATION_WITH_COLS + 5);
  EXPECT_EQ(flat.next_range().start, LINE_MAP_MAX_LOCATION_WITH_COLS + 5);
}

}  // namespace
