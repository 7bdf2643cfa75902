// Line-map sets: maps and lines as the builders hand them out, lookups,
// macro resolution, dumps, statistics and the internal checks.
#include "maps_fixture.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using maptest::MapsTest;

// The preprocessor's identifier node starts with its spelling.
struct fake_identifier {
  // Tests cast this to identifier_node so that a macro map has a name to report without an engine
  // to make one.
  const char *spelling;
};

// Locations 0 and 1 are reserved and belong to no map, so every lookup here must answer before it
// touches the set, which is null.
TEST(LineMapsWithoutSet, LocationsZeroAndOneNeedNoSet) {
  for (location_t loc : {UNKNOWN_LOCATION, BUILTINS_LOCATION}) {
    SCOPED_TRACE(loc);
    EXPECT_EQ(linemap_in_system_header(nullptr, loc), 0);
    // The pointer starts with a junk value, so finding it null afterwards proves that the call
    // wrote it.
    const ordinary_line_map *map = reinterpret_cast<ordinary_line_map *>(8);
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
    EXPECT_TRUE(linemap_is_pure_location(nullptr, loc));
    EXPECT_EQ(linemap_find_map(nullptr, loc), nullptr);
    const line_map *unwound = reinterpret_cast<line_map *>(8);
    EXPECT_EQ(linemap_unwind_to_user_location(nullptr, loc, &unwound), loc);
    EXPECT_EQ(unwound, nullptr);
    EXPECT_EQ(linemap_expansion_point_line(nullptr, loc), 0);
    EXPECT_EQ(linemap_expansion_point_file(nullptr, loc), nullptr);
  }
  // The sign runs from the first argument to the second: positive means the first comes earlier,
  // as 133 against 405 gives 272 in MacroLocations.
  EXPECT_GE(linemap_compare_locations(nullptr, 0, 1), 0);
  EXPECT_EQ(linemap_compare_locations(nullptr, 1, 1), 0);
  EXPECT_LT(linemap_compare_locations(nullptr, 1, 0), 0);
}

TEST_F(MapsTest, FirstMapAndFileNames) {
  const ordinary_line_map *map =
      linemap_add_ordinary_map(&set, LC_ENTER, 0, "", 1);
  // 0 and 1 are reserved, so the first map starts at 2. An empty name on entry becomes <stdin>,
  // while the verbatim rename below keeps it empty.
  EXPECT_EQ(map->start_location, 2u);
  EXPECT_STREQ(map->to_file, "<stdin>");
  EXPECT_EQ(map->included_from, 0u);
  EXPECT_EQ(set.depth, 1u);
  map = linemap_add_ordinary_map(&set, LC_RENAME_VERBATIM, 0, "", 7);
  EXPECT_STREQ(map->to_file, "");
  EXPECT_EQ(map->reason, LC_RENAME_VERBATIM);
  // A map takes up its start location even when no line was started in it, so the next one begins
  // at 3 and not at 2.
  EXPECT_EQ(map->start_location, 3u);
  // Leaving the main file adds nothing and only lowers the depth.
  EXPECT_EQ(linemap_add_ordinary_map(&set, LC_LEAVE, 0, nullptr, 0), nullptr);
  // The count of maps stays at 2 because leaving the outermost file returns null instead of a map.
  EXPECT_EQ(set.depth, 0u);
  EXPECT_EQ(set.info_ordinary.used, 2u);
}

TEST_F(MapsTest, ColumnBitsAndNewMapsPerLine) {
  struct Case {
    const char *what;
    uint32_t line;
    unsigned hint;
    unsigned maps_after;       // ordinary maps once the line is started
    unsigned column_bits;      // of the last map
  } cases[] = {
      {"first line, hint 80", 1, 80, 1, 7},
      {"ten lines on", 11, 80, 1, 7},
      {"eleven more: 11 x 7 is not over 1000", 22, 80, 1, 7},
      {"one line back", 21, 80, 2, 7},
      // Only the map's first line is in use: the map takes the new bits.
      {"hint 128 needs 8 bits", 22, 128, 2, 8},
      {"hint 4097 gives up columns", 23, 4097, 3, 0},
  };
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
  // The cases share one set and depend on their order: each starts from the maps and the current
  // line that the one before it left.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    location_t loc = linemap_start_line(&set, c.line, c.hint);
    EXPECT_NE(loc, 0u);
    EXPECT_EQ(set.info_ordinary.used, c.maps_after);
    const ordinary_line_map *last =
        &set.info_ordinary.maps[set.info_ordinary.used - 1];
    // Checked on the last map, since a line that needs another width either changes that map or
    // adds one after it.
    EXPECT_EQ(last->column_and_range_bits, c.column_bits);
    expanded_location x = linemap_expand_location(&set, last, loc);
    EXPECT_EQ(x.line, (int)c.line);
    EXPECT_EQ(x.column, 0);
  }
}

TEST_F(MapsTest, LocationsThroughIncludes) {
  build_two_files();
  // The include is recorded by the start of its line, not by the place reached in it: 268 is 266
  // past the map's start, which is two whole lines of 128 and 10 columns, so the result is 2 + 2 x
  // 128 = 258.
  EXPECT_EQ(map_b->included_from, 258u);  // a.c:3, column 0
  EXPECT_EQ(map_back->reason, LC_LEAVE);
  EXPECT_EQ(map_back->start_location, 274u);
  EXPECT_EQ(map_back->to_line, 3u);
  EXPECT_EQ(map_back->included_from, 0u);
  EXPECT_EQ(set.depth, 1u);

  // With 7 column bits a location is the map's start + (line - first line) x 128 + column. For
  // a.c:2:3 that is 2 + 128 + 3 = 133, and for a.c:4:3 in the third map it is 274 + 128 + 3 = 405.
  // The pairs 268 and 269, then 273 and 402, lie on either side of a change of file.
  struct Case {
    location_t loc;
    const char *file;
    int line, column;
    unsigned map_index;
  } cases[] = {
      {2, "a.c", 1, 0, 0},   {7, "a.c", 1, 5, 0},   {133, "a.c", 2, 3, 0},
      {268, "a.c", 3, 10, 0}, {269, "b.h", 1, 0, 1}, {273, "b.h", 1, 4, 1},
      {402, "a.c", 4, 0, 2}, {405, "a.c", 4, 3, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.loc);
    const ordinary_line_map *map = linemap_find_ordinary_map(&set, c.loc);
    ASSERT_EQ(map, &set.info_ordinary.maps[c.map_index]);
    // The general lookup must agree with the ordinary one for a location that is not from a macro.
    EXPECT_EQ(linemap_find_map(&set, c.loc), map);
    expanded_location x = linemap_expand_location(&set, map, c.loc);
    EXPECT_STREQ(x.file, c.file);
    EXPECT_EQ(x.line, c.line);
    EXPECT_EQ(x.column, c.column);
    EXPECT_FALSE(x.sysp);
    // The way back: file line and column through the same map must give the location the case
    // began with.
    EXPECT_EQ(linemap_line_column_location(&set, map, c.line, c.column), c.loc);
  }

  EXPECT_EQ(linemap_includer_map(&set, map_b), map_a);
  EXPECT_EQ(linemap_includer_map(&set, map_a), nullptr);
  EXPECT_TRUE(linemap_has_includer(map_b));
  // Coming back to the main file is not an inclusion, so this map has no includer although its
  // reason is LC_LEAVE.
  EXPECT_FALSE(linemap_has_includer(map_back));
  location_t highest = 0;
  ASSERT_TRUE(linemap_file_highest_location(&set, "b.h", &highest));
  EXPECT_EQ(highest, 273u);
  // a.c is covered by two maps, and the later one decides, so the answer reaches the highest
  // location of the whole set and not 268.
  ASSERT_TRUE(linemap_file_highest_location(&set, "a.c", &highest));
  EXPECT_EQ(highest, set.highest_location);
  EXPECT_FALSE(linemap_file_highest_location(&set, "c.h", &highest));
  // A location outside macros is its own expansion point, so its own line and file come back.
  EXPECT_EQ(linemap_expansion_point_line(&set, 273), 1);
  EXPECT_STREQ(linemap_expansion_point_file(&set, 273), "b.h");
}

TEST_F(MapsTest, ColumnAtCapacityRestartsTheLine) {
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
  ASSERT_EQ(linemap_start_line(&set, 1, 80), 2u);
  ASSERT_EQ(linemap_start_line(&set, 2, 80), 130u);
  // Column 128 does not fit 7 bits: line 2 restarts with hint 178 (8 bits),
  // in a new map because the old one already holds line 1.
  location_t loc = linemap_column_location(&set, 128);
  ASSERT_EQ(set.info_ordinary.used, 2u);
  const ordinary_line_map *map = &set.info_ordinary.maps[1];
  EXPECT_EQ(map->reason, LC_RENAME);
  EXPECT_EQ(map->column_and_range_bits, 8u);
  EXPECT_EQ(map->start_location, 131u);
  EXPECT_EQ(loc, 131u + 128);
  expanded_location x = linemap_expand_location(&set, map, loc);
  EXPECT_EQ(x.line, 2);
  EXPECT_EQ(x.column, 128);
  // Columns past 4096 give the start of the line.
  EXPECT_EQ(linemap_column_location(&set, 5000), 131u);
}

TEST_F(MapsTest, ColumnsEndBeforeTheLocationsRunOut) {
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "big.c", 1);
  ASSERT_EQ(linemap_start_line(&set, 1, 80), 2u);
  // As if most of the location space had been used on line 1.
  set.highest_location = set.highest_line = LINE_MAP_MAX_LOCATION_WITH_COLS + 1;
  // Starting the next line is what notices that the limit has passed; the map in use has 7 column
  // bits, so a map without columns must replace it.
  location_t line2 = linemap_start_line(&set, 2, 80);
  ASSERT_EQ(set.info_ordinary.used, 2u);
  const ordinary_line_map *map = &set.info_ordinary.maps[1];
  // The highest location was set one past the limit, and a new map starts one past the highest.
  EXPECT_EQ(map->start_location, LINE_MAP_MAX_LOCATION_WITH_COLS + 2);
  EXPECT_EQ(map->column_and_range_bits, 0u);
  EXPECT_EQ(line2, map->start_location);
  // Lines are one location apart and every column is the line's start.
  EXPECT_EQ(linemap_start_line(&set, 3, 80), line2 + 1);
  EXPECT_EQ(linemap_column_location(&set, 7), line2 + 1);
  expanded_location x = linemap_expand_location(&set, map, line2 + 1);
  EXPECT_EQ(x.line, 3);
  EXPECT_EQ(x.column, 0);
  // A fix-it there could not say where it goes.
  annotated_location al(&set, line2 + 1);
  EXPECT_TRUE(al.reject_unrepresentable_fixit(line2 + 1));
}

TEST_F(MapsTest, OffsetLocation) {
  build_two_files();
  // Without range bits one column is one location, so an offset of 1 from a.c:1:5 is just 7 + 1.
  EXPECT_EQ(linemap_offset_location(&set, 7, 1), 8u);
  EXPECT_EQ(linemap_offset_location(&set, 7, 0), 7u);
  // Location 1 is reserved and lies in no map, so there is no line along which to move.
  EXPECT_EQ(linemap_offset_location(&set, 1, 3), 1u);
  // Past the highest location handed out: unchanged.
  EXPECT_EQ(linemap_offset_location(&set, set.highest_location, 1),
            set.highest_location);
  // Beyond the columns of the line's 7 bits: unchanged.
  EXPECT_EQ(linemap_offset_location(&set, 133, 200), 133u);
  // Into the next map, which is another file: unchanged.
  EXPECT_EQ(linemap_offset_location(&set, 268, 1), 268u);
}

TEST_F(MapsTest, ModuleReopenAndIncluderMaps) {
  build_two_files();
  location_t module = linemap_add_module_map(&set, 133, "mod");
  const ordinary_line_map *map =
      &set.info_ordinary.maps[set.info_ordinary.used - 1];
  EXPECT_EQ(map->reason, LC_MODULE);
  EXPECT_EQ(map->included_from, 133u);
  EXPECT_EQ(module, map->start_location);
  EXPECT_EQ(linemap_expand_location(&set, map, module).line, 0);

  // Reopening after map 1 (b.h) continues b.h at its last line.
  location_t reopened = linemap_reopen_map(&set, 2);
  // The argument 2 is one past the index of the map to continue, so index 1 is picked up again in
  // a new map at the end of the array.
  const ordinary_line_map *re =
      &set.info_ordinary.maps[set.info_ordinary.used - 1];
  EXPECT_EQ(reopened, re->start_location);
  EXPECT_EQ(re->reason, LC_RENAME_VERBATIM);
  EXPECT_STREQ(re->to_file, "b.h");
  EXPECT_EQ(re->to_line, 1u);
  // The new map keeps b.h's original includer, not the place where it was reopened.
  EXPECT_EQ(re->included_from, 258u);

  linemap_set_includer(&set, 402, 7);
  // 402 lies in the third map, and the new includer is stored on that map as a whole, not for the
  // one location.
  EXPECT_EQ(set.info_ordinary.maps[2].included_from, 7u);
}

// One expansion at a.c:4:3 of a macro with two tokens: the first comes from
// an argument spelled at a.c:2:3 (definition place a.c:1:5), the second from
// the definition at a.c:1:7.  A second expansion, of one token, happens at
// the second token.
TEST_F(MapsTest, MacroLocations) {
  build_two_files();
  fake_identifier outer = {"OUTER"}, inner = {"INNER"};
  const macro_line_map *a = linemap_add_macro_map(
      &set, reinterpret_cast<identifier_node *>(&outer), 405, 2);
  ASSERT_NE(a, nullptr);
  // Macro locations are handed out downwards from 0x7FFFFFFF, but tokens within a map count
  // upwards: two tokens take 0x7FFFFFFE and 0x7FFFFFFF.
  EXPECT_EQ(a->start_location, 0x7FFFFFFEu);
  // The last two arguments are where the token is spelled and its place in the macro definition.
  // They differ for a token that came from an argument and are equal for one from the definition
  // itself.
  location_t a0 = linemap_note_macro_token(a, 0, 133, 7);
  location_t a1 = linemap_note_macro_token(a, 1, 9, 9);
  EXPECT_EQ(a0, 0x7FFFFFFEu);
  EXPECT_EQ(a1, 0x7FFFFFFFu);
  // The expansion point is a1, itself a macro location, which nests this map in the first. Its
  // single token takes the next location down.
  const macro_line_map *b = linemap_add_macro_map(
      &set, reinterpret_cast<identifier_node *>(&inner), a1, 1);
  location_t b0 = linemap_note_macro_token(b, 0, 10, 10);
  // Adding a map can move the array, so the pointer is taken again before it is used for
  // comparisons.
  a = &set.info_macro.maps[0];
  EXPECT_EQ(b0, 0x7FFFFFFDu);
  EXPECT_EQ(linemap_lowest_macro_location(&set), 0x7FFFFFFDu);

  struct Case {
    location_t loc;
    location_t expansion, spelling, definition;
    bool from_definition;
    const char *macro;
  } cases[] = {
      {a0, 405, 133, 7, false, "OUTER"},
      {a1, 405, 9, 9, true, "OUTER"},
      {b0, 405, 10, 10, true, "INNER"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.loc);
    const ordinary_line_map *map = nullptr;
    // For b0 the expansion point is 405 and not a1: resolution goes on through the nested maps
    // until it reaches a place outside macros.
    EXPECT_EQ(linemap_resolve_location(&set, c.loc, LRK_MACRO_EXPANSION_POINT,
                                       &map),
              c.expansion);
    // 405 is in the map entered on return from b.h, while the spellings at 133, 9 and 10 are all
    // in the first map. The map returned must match the location resolved, not the one passed in.
    EXPECT_EQ(map, map_back);
    EXPECT_EQ(linemap_resolve_location(&set, c.loc, LRK_SPELLING_LOCATION,
                                       &map),
              c.spelling);
    EXPECT_EQ(map, map_a);
    EXPECT_EQ(linemap_resolve_location(&set, c.loc,
                                       LRK_MACRO_DEFINITION_LOCATION, &map),
              c.definition);
    // The two places recorded for a token decide this: 133 and 7 for a0 differ, 9 and 9 for a1 do
    // not.
    EXPECT_EQ(linemap_from_macro_definition(&set, c.loc), c.from_definition);
    EXPECT_TRUE(linemap_from_macro_expansion(&set, c.loc));
    const line_map *found = linemap_find_map(&set, c.loc);
    ASSERT_TRUE(linemap_is_macro_map(found));
    EXPECT_STREQ(linemap_macro_map_name(
                     static_cast<const macro_line_map *>(found)),
                 c.macro);
    EXPECT_EQ(linemap_expansion_point_line(&set, c.loc), 4);
    EXPECT_STREQ(linemap_expansion_point_file(&set, c.loc), "a.c");
    EXPECT_EQ(linemap_in_system_header(&set, c.loc), 0);
  }
  EXPECT_FALSE(linemap_from_macro_expansion(&set, 405));
  EXPECT_FALSE(linemap_from_macro_definition(&set, 405));

  // Tokens of one expansion compare by their order, not by the point they
  // share; ordinary locations by value.
  EXPECT_EQ(linemap_compare_locations(&set, a0, a1), 1);
  EXPECT_EQ(linemap_compare_locations(&set, a1, a0), -1);
  // b0 has a lower number than a0 but was expanded at a1, so it is ordered as a1, the token after
  // a0.
  EXPECT_EQ(linemap_compare_locations(&set, a0, b0), 1);
  EXPECT_EQ(linemap_compare_locations(&set, a0, a0), 0);
  EXPECT_EQ(linemap_compare_locations(&set, 133, 405), 272);
  // The two have no macro map in common, so a0 counts as its expansion point 405, and 402 - 405 is
  // -3.
  EXPECT_EQ(linemap_compare_locations(&set, a0, 402), -3);

  location_t x = a0, y = b0;
  // Both locations are passed by address and moved out to the shared map: a0 is already in it and
  // stays, and b0 becomes a1, the token it was expanded from.
  EXPECT_EQ(linemap_common_macro_map(&set, &x, &y), a);
  EXPECT_EQ(x, a0);
  EXPECT_EQ(y, a1);

  const line_map *map = linemap_find_map(&set, b0);
  // One step leaves one map. From b0 that is still a macro location, a1, and from a0 it is the
  // ordinary 405; the map pointer follows each time.
  EXPECT_EQ(linemap_unwind_one_expansion(&set, b0, &map), a1);
  EXPECT_EQ(map, a);
  EXPECT_EQ(linemap_unwind_one_expansion(&set, a0, &map), 405u);
  EXPECT_EQ(map, map_back);
  // The x location is the first of the two places noted, the spelling.
  EXPECT_EQ(linemap_macro_token_x_location(&set, a, a0), 133u);

  // Tokens spelled in user code stay where they are.
  EXPECT_EQ(linemap_unwind_to_user_location(&set, b0, &map), b0);
  EXPECT_EQ(map, b);

  // Too many tokens for the macro space.
  EXPECT_EQ(linemap_add_macro_map(&set, nullptr, 405, 0x10000000), nullptr);
}

TEST_F(MapsTest, SystemHeadersAndUnwinding) {
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
  linemap_start_line(&set, 1, 80);
  location_t use = linemap_column_location(&set, 3);
  // The 2 is the system header level, which the lookups below must return as it is and not reduced
  // to a plain yes.
  linemap_add_ordinary_map(&set, LC_ENTER, 2, "sys.h", 1);
  location_t in_header = linemap_start_line(&set, 1, 80);
  linemap_add_ordinary_map(&set, LC_LEAVE, 0, nullptr, 0);
  location_t later = linemap_start_line(&set, 2, 80);
  // The leave call passes 0 for the level and null for the file; the map gets a.c's own values
  // back.
  EXPECT_EQ(set.info_ordinary.maps[2].sysp, 0);

  // A macro of the header expanded at USE; its only token is spelled in
  // the header, a second one is a built-in token without spelling.
  const macro_line_map *m = linemap_add_macro_map(&set, nullptr, use, 2);
  location_t t0 = linemap_note_macro_token(m, 0, in_header, in_header);
  location_t t1 = linemap_note_macro_token(m, 1, BUILTINS_LOCATION,
                                           BUILTINS_LOCATION);
  EXPECT_EQ(linemap_in_system_header(&set, in_header), 2);
  // The token was expanded in a.c, yet the answer follows its spelling, which is in the header.
  EXPECT_EQ(linemap_in_system_header(&set, t0), 2);
  EXPECT_EQ(linemap_in_system_header(&set, t1), 0);  // the expansion point
  EXPECT_EQ(linemap_in_system_header(&set, later), 0);

  const line_map *map = nullptr;
  // Unwinding steps out of expansions while the token is spelled in a system header, and stops at
  // the use in a.c.
  EXPECT_EQ(linemap_unwind_to_user_location(&set, t0, &map), use);
  EXPECT_EQ(map, &set.info_ordinary.maps[0]);
  // A built-in token has no spelling in user code either, so it unwinds to the same place.
  EXPECT_EQ(linemap_unwind_to_user_location(&set, t1, &map), use);
  EXPECT_EQ(linemap_unwind_to_user_location(&set, later, &map), later);
}

std::string dump_of(const line_map_set *set, unsigned ordinary,
                    unsigned macro) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  linemap_dump_table(f, set, ordinary, macro);
  // The stream must be closed before text and size are read, as open_memstream settles both on a
  // flush or close. The buffer is then the caller's to free.
  fclose(f);
  std::string s(text, size);
  free(text);
  return s;
}

std::string pointer_text(const void *p) {
  char buf[64];
  // The dumps print map addresses, which change from run to run, so the expected text is built
  // with the same %p format.
  snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

TEST_F(MapsTest, DumpsAndRecords) {
  build_two_files();
  fake_identifier name = {"M"};
  const macro_line_map *m = linemap_add_macro_map(
      &set, reinterpret_cast<identifier_node *>(&name), 405, 3);
  // The middle token is spelled at 134 but defined at 7, so the record printed for it below shows
  // which of the two places is used.
  for (unsigned i = 0; i < 3; ++i)
    linemap_note_macro_token(m, i, 133 + i, i == 1 ? 7 : 133 + i);

  // Two ordinary maps and five macro maps are asked for. The heading still counts all three
  // ordinary maps, the third is left out, and the surplus macro count stops at the one that
  // exists. The macro map's three tokens put its start at 0x7FFFFFFF - 2 = 2147483645.
  std::string expected =
      "# of ordinary maps:  3\n"
      "# of macro maps:     1\n"
      "Include stack depth: 1\n"
      "Highest location:    " +
      std::to_string(set.highest_location) +
      "\n"
      "\nOrdinary line maps\n"
      "Map #0 [" + pointer_text(map_a) +
      "] - LOC: 2 - REASON: LC_ENTER - SYSP: no\n"
      "File: a.c:1\n"
      "Included from: [-1] None\n\n"
      "Map #1 [" + pointer_text(map_b) +
      "] - LOC: 269 - REASON: LC_ENTER - SYSP: no\n"
      "File: b.h:1\n"
      "Included from: [0] a.c\n\n"
      "\n"
      "\nMacro line maps\n"
      "Map #0 [" + pointer_text(m) +
      "] - LOC: 2147483645 - REASON: LC_ENTER_MACRO - SYSP: no\n"
      "Macro: M (3 tokens)\n\n"
      "\n";
  EXPECT_EQ(dump_of(&set, 2, 5), expected);
  // The search is for the capital letter of the table heading; the summary line, which has a small
  // one, is still printed.
  EXPECT_EQ(dump_of(&set, 0, 0).find("Ordinary"), std::string::npos);
  EXPECT_EQ(dump_of(nullptr, 1, 1), "");

  // An unknown reason prints "???".
  const_cast<ordinary_line_map *>(map_back)->reason = 9;
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  linemap_dump_map(f, &set, 2, false);
  linemap_print_location_record(&set, 133, f);
  fputc('|', f);
  linemap_print_location_record(&set, 273, f);
  fputc('|', f);
  // The record of a macro token shows its place in the definition, a.c:1:5, with R:7, and E:1
  // marks it as expanded.
  linemap_print_location_record(&set, m->start_location + 1, f);
  fputc('|', f);
  linemap_print_location_record(&set, BUILTINS_LOCATION, f);
  fputc('|', f);
  // Location 0 prints nothing at all, so the expected text ends with the bar written just before.
  linemap_print_location_record(&set, UNKNOWN_LOCATION, f);
  fclose(f);
  std::string out(text, size);
  free(text);
  std::string expected_records =
      "Map #2 [" + pointer_text(map_back) +
      "] - LOC: 274 - REASON: ??? - SYSP: no\n"
      "File: a.c:3\n"
      "Included from: [-1] None\n\n"
      "{P:a.c;F:<NULL>;L:2;C:3;S:0;M:" + pointer_text(map_a) +
      ";E:0,LOC:133,R:133}|"
      "{P:b.h;F:a.c;L:1;C:4;S:0;M:" + pointer_text(map_b) +
      ";E:0,LOC:273,R:273}|"
      "{P:a.c;F:N/A;L:1;C:5;S:0;M:" + pointer_text(map_a) +
      ";E:1,LOC:" + std::to_string((int)(m->start_location + 1)) + ",R:7}|"
      "{P:;F:;L:-1;C:-1;S:-1;M:" + pointer_text(nullptr) +
      ";E:-1,LOC:1,R:1}|";
  EXPECT_EQ(out, expected_records);
}

TEST_F(MapsTest, UnexitedFilesAndIncludeTrace) {
  set.trace_includes = true;
  // Capture has to begin before the first map is added, because the trace is written as files are
  // entered.
  testing::internal::CaptureStderr();
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
  linemap_start_line(&set, 1, 80);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "b.h", 1);
  linemap_start_line(&set, 1, 80);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "c.h", 1);
  // Open files are reported from the innermost outwards. The main file a.c is not named, although
  // it has not been left.
  linemap_report_unexited_files(&set);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " a.c\n"
            ". b.h\n"
            ".. c.h\n"
            "line-map.cc: file \"c.h\" entered but not left\n"
            "line-map.cc: file \"b.h\" entered but not left\n");
}

TEST_F(MapsTest, Statistics) {
  build_two_files();
  const macro_line_map *m = linemap_add_macro_map(&set, nullptr, 405, 3);
  // Every token stores two locations, so three tokens make the 6 counted below. Tokens 1 and 2
  // hold the same location twice, which makes 2 duplicates.
  linemap_note_macro_token(m, 0, 133, 7);
  linemap_note_macro_token(m, 1, 9, 9);
  linemap_note_macro_token(m, 2, 10, 10);
  // The range runs from 7 to 133 and does not fit in a plain location, so it takes the one ad-hoc
  // entry counted below.
  linemap_combine_location(&set, 7, 7, 133, nullptr, 0);
  line_map_set_stats s;
  linemap_collect_statistics(&set, &s);
  EXPECT_EQ(s.num_ordinary_maps_used, 3);
  EXPECT_EQ(s.num_ordinary_maps_allocated, 256);  // twice 128
  EXPECT_EQ(s.ordinary_maps_used_size, 3 * (long long)sizeof(ordinary_line_map));
  EXPECT_EQ(s.ordinary_maps_allocated_size,
            256 * (long long)sizeof(ordinary_line_map));
  EXPECT_EQ(s.num_macro_maps_used, 1);
  EXPECT_EQ(s.macro_maps_allocated_size, 256 * (long long)sizeof(macro_line_map));
  EXPECT_EQ(s.macro_maps_locations_size, 6 * (long long)sizeof(location_t));
  EXPECT_EQ(s.duplicated_macro_maps_locations_size,
            2 * (long long)sizeof(location_t));
  EXPECT_EQ(s.adhoc_table_entries_used, 1);
  EXPECT_EQ(s.adhoc_table_size, 128 * (long long)sizeof(adhoc_location_entry));
}

// Stands for an allocator that reports more usable bytes than were asked for.
size_t generous_allocator(size_t n) { return n + 100; }

// Many maps: the arrays move when they grow, and lookups jump back and
// forth around the cached map.
TEST_F(MapsTest, LookupsAcrossManyMaps) {
  std::vector<location_t> line_starts;
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
  for (uint32_t line = 1; line <= 300; ++line) {
    if (line > 1)
      linemap_add_ordinary_map(&set, LC_RENAME, 0, "a.c", line);
    line_starts.push_back(linemap_start_line(&set, line, 80));
    // Column 10 raises the highest location, so the next map starts beyond it and the start + 5
    // looked up below still belongs to this line.
    linemap_column_location(&set, 10);
  }
  ASSERT_EQ(set.info_ordinary.used, 300u);
  EXPECT_EQ(set.info_ordinary.allocated, 514u);  // 256, then 2 x 257
  std::vector<std::pair<const macro_line_map *, location_t>> tokens;
  for (unsigned i = 0; i < 200; ++i) {
    const macro_line_map *m =
        linemap_add_macro_map(&set, nullptr, line_starts[i], 2);
    linemap_note_macro_token(m, 0, line_starts[i] + 1, line_starts[i] + 1);
    linemap_note_macro_token(m, 1, line_starts[i] + 2, line_starts[i] + 2);
    // Only the start location is kept; a map pointer could go stale when the array moves, so that
    // half of the pair stays null.
    tokens.push_back({nullptr, m->start_location});
  }
  // The order mixes both ends, direct neighbours on each side and long jumps, so that an answer
  // left over from the previous lookup would show as a wrong map.
  const unsigned order[] = {299, 0, 150, 149, 151, 7, 298, 1, 100, 99, 0, 299};
  for (unsigned i : order) {
    SCOPED_TRACE(i);
    location_t loc = line_starts[i] + 5;
    EXPECT_EQ(linemap_find_ordinary_map(&set, loc), &set.info_ordinary.maps[i]);
    expanded_location x =
        linemap_expand_location(&set, &set.info_ordinary.maps[i], loc);
    EXPECT_EQ(x.line, (int)i + 1);
    EXPECT_EQ(x.column, 5);
  }
  for (unsigned i : order) {
    // There are 300 ordinary maps but 200 macro maps, so the larger indexes have nothing to look
    // up here.
    if (i >= 200)
      continue;
    SCOPED_TRACE(i);
    location_t second = tokens[i].second + 1;
    // This lookup returns an index into the macro maps, not a pointer, and a later map has lower
    // locations than an earlier one.
    EXPECT_EQ(linemap_find_macro_map(&set, second), i);
    EXPECT_EQ(linemap_resolve_location(&set, second, LRK_SPELLING_LOCATION,
                                       nullptr),
              line_starts[i] + 2);
    EXPECT_EQ(linemap_resolve_location(&set, tokens[i].second,
                                       LRK_MACRO_EXPANSION_POINT, nullptr),
              line_starts[i]);
  }
  // Slots are handed out in blocks and zeroed.
  unsigned used = set.info_ordinary.used;
  const ordinary_line_map *first = static_cast<const ordinary_line_map *>(
      linemap_new_map_slots(&set, false, 3));
  // The used count rises by the whole block at once, and the pointer returned is to its first
  // slot.
  EXPECT_EQ(set.info_ordinary.used, used + 3);
  EXPECT_EQ(first, &set.info_ordinary.maps[used]);
  EXPECT_EQ(first[2].to_file, nullptr);
  EXPECT_EQ(first[2].start_location, 0u);
}

TEST_F(MapsTest, SizeHookDecidesTheAllocatedCount) {
  set.linemap_size_hook = generous_allocator;
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
  size_t bytes = 256 * sizeof(ordinary_line_map) + 100;
  // The surplus is turned into slots by whole division, so a remainder too small for a map is left
  // unused.
  EXPECT_EQ(set.info_ordinary.allocated, bytes / sizeof(ordinary_line_map));
  // The slots past the used one are zeroed.
  EXPECT_EQ(set.info_ordinary.maps[set.info_ordinary.allocated - 1].to_file,
            nullptr);
}

TEST_F(MapsTest, InternalChecks) {
  build_two_files();
  // The death check runs its statement in a child process, so the abort leaves this process and
  // its set fit for the checks that follow.
  EXPECT_DEATH(linemap_resolve_location(&set, 133, 3, nullptr),
               "internal compiler error: in linemap_resolve_location, at "
               "libvexelpre/line-map.cc:[0-9]+");
  // A null map is accepted for the reserved locations 0 and 1, but 133 cannot be expanded without
  // the map it belongs to.
  EXPECT_DEATH(linemap_expand_location(&set, nullptr, 133),
               "internal compiler error: in linemap_expand_location, at "
               "libvexelpre/line-map.cc:[0-9]+");
  const macro_line_map *a = linemap_add_macro_map(&set, nullptr, 405, 1);
  location_t a0 = linemap_note_macro_token(a, 0, 7, 7);
  // Even the right map for the location is refused when it is a macro map; the location has to be
  // resolved to an ordinary one first.
  EXPECT_DEATH(linemap_expand_location(&set, a, a0),
               "in linemap_expand_location, at libvexelpre/line-map.cc");
  // Two separate expansions at one point while columns are tracked.
  const macro_line_map *b = linemap_add_macro_map(&set, nullptr, 405, 1);
  location_t b0 = linemap_note_macro_token(b, 0, 9, 9);
  // Neither expansion is nested in the other and both resolve to 405, so there is no token order
  // to compare by.
  EXPECT_DEATH(linemap_compare_locations(&set, a0, b0),
               "in linemap_compare_locations, at libvexelpre/line-map.cc");
}

}  // namespace
