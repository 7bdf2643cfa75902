// Substring locations inside string literals over a real file, with a
// stand-in for the preprocessor's string interpretation: every byte between
// the quotes is one character.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/diagnostic.h"
#include "vexel/input.h"
#include "vexel/substring-locations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks that an index into the characters of a string literal is turned into the right place in a
// source file, or into a fixed reason when that cannot be done. The fixture builds a two-line
// file, a line map over it and the combined locations of two adjacent literals, and sets up the
// globals line_table and global_diagnostic_state. The tests record concatenations in the fixture's
// table and call get_location_within_string, which relies on byte_per_char for one location per
// character.
class byte_per_char : public string_literal_services {
public:
  int tracking = 2;
  int track_macro_expansion() const override { return tracking; }
  const char *literal_ranges(const string_literal_piece *pieces, int count,
                             int, std::vector<string_char_range> *ranges)
      const override {
    for (int i = 0; i < count; ++i) {
      const string_literal_piece &p = pieces[i];
      // The reason returned here reaches the caller of get_location_within_string unchanged, as
      // the "not a literal" case expects.
      if (p.length < 2 || p.text[0] != '"' || p.text[p.length - 1] != '"')
        return "not a string literal";
      expanded_location at = expand_location(p.start);
      // Skips both quotes: the six-byte literal "ab%d" at column 17 gives k = 1 to 4, that is
      // columns 18 to 21.
      for (size_t k = 1; k + 1 < p.length; ++k) {
        location_t loc = linemap_line_column_location(
            line_table, p.map, (uint32_t)at.line,
            (unsigned)(at.column + (int)k));
        ranges->push_back({loc, loc});
      }
    }
    return nullptr;
  }
};

class Substring : public ::testing::Test {
protected:
  void SetUp() override {
    // Line 1: the literal "ab%d" at columns 17-22; line 2: "xy" at 3-6.
    testkit::write_file(dir / "s.c", "const char *s = \"ab%d\"\n  \"xy\";\n");
    file = strdup((dir / "s.c").c_str());
    diagnostic_state_init(global_diagnostic_state, 0);
    line_map_set_init(&set, BUILTINS_LOCATION);
    line_table = &set;
    map = linemap_add_ordinary_map(&set, LC_ENTER, 0, file, 1);
    linemap_start_line(&set, 1, 40);
    linemap_start_line(&set, 2, 40);
    linemap_start_line(&set, 3, 40);
    // Read again from the array now that the lines are started, so that a pointer into storage
    // moved by growth is not kept.
    map = &set.info_ordinary.maps[0];
    first = span(1, 17, 1, 22);
    second = span(2, 3, 2, 6);
  }
  void TearDown() override {
    delete table;
    diagnostic_state_finish(global_diagnostic_state);
    line_table = nullptr;
    free(set.info_ordinary.maps);
    // The macro maps point to token arrays of their own, so these are freed before the array of
    // maps that leads to them.
    for (unsigned i = 0; i < set.info_macro.used; ++i)
      free(set.info_macro.maps[i].macro_locations);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
    // The line map was given this pointer as its file name, so it is freed after the maps.
    free(file);
  }
  location_t at(int line, int column) {
    return linemap_line_column_location(&set, map, (uint32_t)line,
                                        (unsigned)column);
  }
  location_t span(int l1, int c1, int l2, int c2) {
    return linemap_combine_location(&set, at(l1, c1), at(l1, c1), at(l2, c2),
                                    nullptr, 0);
  }

  testkit::TempDir dir;
  line_map_set set;
  const ordinary_line_map *map = nullptr;
  char *file = nullptr;
  location_t first = 0, second = 0;
  string_concat_table *table = string_concat_table_create();
  byte_per_char services;
};

TEST_F(Substring, ConcatenationIsRecordedByTheFirstToken) {
  location_t tokens[] = {first, second};
  record_string_concatenation(table, 2, tokens);
  int count = 0;
  location_t *got = nullptr;
  ASSERT_TRUE(get_string_concatenation(table, first, &count, &got));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(got[0], first);
  EXPECT_EQ(got[1], second);
  EXPECT_NE(got, tokens);  // a copy
  // The key is the start of the spelling: a location with the same start
  // finds the record too; the second token does not.
  EXPECT_TRUE(get_string_concatenation(table, at(1, 17), &count, &got));
  EXPECT_FALSE(get_string_concatenation(table, second, &count, &got));
  // A later record under the same key replaces the first.
  location_t again[] = {first, second, second};
  record_string_concatenation(table, 3, again);
  ASSERT_TRUE(get_string_concatenation(table, first, &count, &got));
  EXPECT_EQ(count, 3);
}

TEST_F(Substring, LocationsInsideAConcatenatedLiteral) {
  location_t tokens[] = {first, second};
  record_string_concatenation(table, 2, tokens);
  struct Case {
    int caret, start, end;
    int caret_line, caret_column, start_line, start_column, finish_line,
        finish_column;
  } cases[] = {
      {2, 2, 3, 1, 20, 1, 20, 1, 21},  // "%d"
      {3, 3, 4, 1, 21, 1, 21, 2, 4},   // "d" of the first, "x" of the second
      {5, 0, 5, 2, 5, 1, 18, 2, 5},    // everything, caret on "y"
  };
  for (const Case &c : cases) {
    // Gives a readable number, such as 334 for caret 3, start 3 and end 4.
    SCOPED_TRACE(c.caret * 100 + c.start * 10 + c.end);
    location_t loc = 0;
    EXPECT_STREQ(get_location_within_string(&services, table, first, 0,
                                            c.caret, c.start, c.end, &loc),
                 nullptr);
    expanded_location caret = expand_location_1(loc, false, LOCATION_ASPECT_CARET);
    expanded_location start = expand_location_1(loc, false, LOCATION_ASPECT_START);
    expanded_location finish =
        expand_location_1(loc, false, LOCATION_ASPECT_FINISH);
    EXPECT_EQ(caret.line, c.caret_line);
    EXPECT_EQ(caret.column, c.caret_column);
    EXPECT_EQ(start.line, c.start_line);
    EXPECT_EQ(start.column, c.start_column);
    EXPECT_EQ(finish.line, c.finish_line);
    EXPECT_EQ(finish.column, c.finish_column);
  }
}

TEST_F(Substring, ReasonsInsteadOfALocation) {
  location_t tokens[] = {first, second};
  record_string_concatenation(table, 2, tokens);
  struct Case {
    const char *name;
    location_t literal;
    int tracking;
    int caret, start, end;
    const char *reason;
  } cases[] = {
      {"no location", 0, 2, 0, 0, 0, "unknown location"},
      {"macro tracking", first, 1, 0, 0, 0, "track_macro_expansion != 2"},
      // Six characters: index 6 is the first one out of range.
      {"caret", first, 2, 6, 0, 0, "caret_idx out of range"},
      {"start", first, 2, 0, 6, 6, "start_idx out of range"},
      {"end", first, 2, 0, 0, 6, "end_idx out of range"},
      {"two lines", span(1, 16, 2, 6), 2, 0, 0, 0,
       "range endpoints are on different lines"},
      {"reversed", span(1, 22, 1, 17), 2, 0, 0, 0,
       "range endpoints are reversed"},
      {"past the line end", span(2, 3, 2, 9), 2, 0, 0, 0,
       "line is not wide enough"},
      {"not a literal", span(1, 1, 1, 5), 2, 0, 0, 0, "not a string literal"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    services.tracking = c.tracking;
    // A sentinel that shows the output location is left alone on failure.
    location_t loc = 12345;
    EXPECT_STREQ(get_location_within_string(&services, table, c.literal, 0,
                                            c.caret, c.start, c.end, &loc),
                 c.reason);
    EXPECT_EQ(loc, 12345u);
  }
  services.tracking = 2;
  // Set last, because the flag makes even a valid literal fail; the map set belongs to this test's
  // fixture, so nothing has to be restored.
  set.seen_line_directive = true;
  location_t loc;
  EXPECT_STREQ(get_location_within_string(&services, table, first, 0, 0, 0, 0,
                                          &loc),
               "seen line directive");
}

// A macro's identifier starts with its name.
struct fake_identifier {
  const char *name;
};

TEST_F(Substring, AdjacentLiteralsOutOfAMacro) {
  // The macro map is given this address and lives until TearDown, after the locals of the test
  // body are gone, hence static.
  static fake_identifier name = {"S"};
  location_t loc = 0;
  // Adjacent literals out of one macro: their joined range lies in the
  // macro map and is more than one location.
  const macro_line_map *two = linemap_add_macro_map(
      &set, reinterpret_cast<identifier_node *>(&name), at(2, 1), 2);
  location_t a = linemap_note_macro_token(two, 0, first, first);
  location_t b = linemap_note_macro_token(two, 1, second, second);
  location_t joined = linemap_combine_location(&set, a, a, b, nullptr, 0);
  EXPECT_STREQ(get_location_within_string(&services, nullptr, joined, 0, 0, 0,
                                          0, &loc),
               "macro expansion");
}

}  // namespace
