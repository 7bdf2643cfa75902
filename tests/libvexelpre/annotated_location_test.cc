// Annotated locations: ranges, the cached primary expansion and the rules
// that accept, merge or refuse fix-it hints.
#include "maps_fixture.h"

#include "libvexelpre/annotated-location.h"

#include <string>
#include <vector>

namespace {

// Exercises the location object that diagnostics carry: its list of ranges, the expansion of the
// primary range, and the fix-it hints attached to it. SetUp builds two mapped files and makes
// their set the global line table, so the tests can use fixed location numbers. Hints pass through
// the adders, which store them as half-open intervals, merge neighbours, or refuse; a refusal
// drops the hints held so far and disables later additions. Ranges are added and replaced by
// index, and range 0 has a cached expansion that must follow such changes.
class AnnotatedTest : public maptest::MapsTest {
protected:
  void SetUp() override {
    MapsTest::SetUp();
    build_two_files();
    line_table = &set;  // the set the diagnostics expand locations in
  }
};

enum Op { INSERT_BEFORE, INSERT_AFTER, REPLACE, REMOVE, RAW };
// For REPLACE and REMOVE, b is the last location covered; for RAW it is the first one after the
// hint. The insertions ignore b.
struct Step {
  Op op;
  location_t a, b;  // location, or span / start and next
  const char *text;
};
// The interval [start, next) as stored: an insertion has start equal to next, and a removal has
// empty text.
struct Hint {
  location_t start, next;
  const char *text;
};

void apply(annotated_location &al, const Step &s) {
  source_span span = {s.a, s.b};
  switch (s.op) {
  case INSERT_BEFORE:
    al.add_fixit_insert_before(s.a, s.text);
    break;
  case INSERT_AFTER:
    al.add_fixit_insert_after(s.a, s.text);
    break;
  case REPLACE:
    al.add_fixit_replace(span, s.text);
    break;
  case REMOVE:
    al.add_fixit_remove(span);
    break;
  case RAW:
    al.add_fixit(s.a, s.b, s.text);
    break;
  }
}

// Locations (see the fixture): 7 = a.c:1:5, 9 = a.c:1:7, 131 = a.c:2:1,
// 133 = a.c:2:3, 135 = a.c:2:5, 270 = b.h:1:1, 402 = the highest one.
TEST_F(AnnotatedTest, FixitAcceptanceRules) {
  // Columns are one location apart here, so replacing 7 to 9 is stored as [7, 10), and a
  // replacement starting at 10 touches it and merges into [7, 12). Text ending in a newline is
  // accepted at column 1 and does not merge with a later insertion at the same point.
  struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<Hint> hints;
    bool refused;
  } cases[] = {
      {"insert before", {{INSERT_BEFORE, 7, 0, "x"}}, {{7, 7, "x"}}, false},
      {"two insertions at one point merge",
       {{INSERT_BEFORE, 7, 0, "a"}, {INSERT_BEFORE, 7, 0, "b"}},
       {{7, 7, "ab"}},
       false},
      {"insert after", {{INSERT_AFTER, 7, 0, "x"}}, {{8, 8, "x"}}, false},
      {"a whole line inserted at column 1",
       {{INSERT_BEFORE, 131, 0, "line\n"}, {INSERT_BEFORE, 131, 0, "x"}},
       {{131, 131, "line\n"}, {131, 131, "x"}},
       false},
      {"replace", {{REPLACE, 7, 9, "abc"}}, {{7, 10, "abc"}}, false},
      {"adjacent replacements merge",
       {{REPLACE, 7, 9, "ab"}, {REPLACE, 10, 11, "c"}},
       {{7, 12, "abc"}},
       false},
      {"remove", {{REMOVE, 7, 9, nullptr}}, {{7, 10, ""}}, false},
      {"a replacement ending on another line drops every hint",
       {{INSERT_BEFORE, 9, 0, "z"},
        {REPLACE, 7, 133, "x"},
        {INSERT_BEFORE, 7, 0, "y"}},
       {},
       true},
      {"a newline inside the text", {{INSERT_BEFORE, 131, 0, "a\nb"}}, {}, true},
      {"a whole line at column 5", {{INSERT_BEFORE, 135, 0, "x\n"}}, {}, true},
      {"a replacement holding a newline", {{REPLACE, 7, 9, "a\n"}}, {}, true},
      {"beyond the locations with columns",
       {{INSERT_BEFORE, 7, 0, "x"}, {INSERT_BEFORE, 0x60000001, 0, "y"}},
       {},
       true},
      {"the built-in location has no column",
       {{INSERT_BEFORE, BUILTINS_LOCATION, 0, "x"}},
       {},
       true},
      {"after the highest location", {{INSERT_AFTER, 402, 0, "x"}}, {}, true},
      {"start after next", {{RAW, 9, 7, "x"}}, {}, true},
      {"ends in two files", {{RAW, 270, 8, "x"}}, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    annotated_location al(&set, 7);
    for (const Step &s : c.steps)
      apply(al, s);
    EXPECT_EQ(al.fixits_refused(), c.refused);
    // Must stop the test on a mismatch, because the loop below indexes the hints by the expected
    // count.
    ASSERT_EQ(al.fixit_count(), c.hints.size());
    for (unsigned i = 0; i < c.hints.size(); ++i) {
      const fixit_hint *h = al.fixit_at(i);
      EXPECT_EQ(h->start, c.hints[i].start);
      EXPECT_EQ(h->next, c.hints[i].next);
      EXPECT_STREQ(h->text, c.hints[i].text);
      EXPECT_EQ(h->length, strlen(c.hints[i].text));
    }
    EXPECT_EQ(al.last_fixit_hint(),
              c.hints.empty() ? nullptr : al.fixit_at(c.hints.size() - 1));
    // Refusing hints is separate from marking them unsuitable for automatic use, so this flag
    // stays clear in the refused cases too.
    EXPECT_FALSE(al.fixits_cannot_be_auto_applied);
  }
}

TEST_F(AnnotatedTest, AddersOnThePrimaryRange) {
  // Range 0 is the packed-free location 7; one column after it is 8.
  annotated_location al(&set, 7);
  al.add_fixit_insert_before("(");
  al.add_fixit_insert_after(")");
  ASSERT_EQ(al.fixit_count(), 2u);
  EXPECT_EQ(al.fixit_at(0)->start, 7u);
  EXPECT_EQ(al.fixit_at(1)->start, 8u);
  annotated_location replaced(&set, 7);
  replaced.add_fixit_replace("y");
  // A removal is a replacement by empty text, so [8, 9) joins [7, 8) and the text stays "y" + "".
  replaced.add_fixit_remove(8);
  ASSERT_EQ(replaced.fixit_count(), 1u);  // merged: [7, 9) becomes "y"
  EXPECT_EQ(replaced.fixit_at(0)->next, 9u);
  EXPECT_STREQ(replaced.fixit_at(0)->text, "y");
  annotated_location removed(&set, 133);
  removed.add_fixit_remove();
  EXPECT_EQ(removed.fixit_at(0)->start, 133u);
  EXPECT_EQ(removed.fixit_at(0)->next, 134u);
  // Once refused, adders do nothing.
  EXPECT_TRUE(removed.reject_unrepresentable_fixit(0x60000001));
  EXPECT_EQ(removed.fixit_count(), 0u);
  removed.add_fixit_insert_before("x");
  EXPECT_EQ(removed.fixit_count(), 0u);
  annotated_location fresh(&set, 7);
  // The limit itself still has columns and is accepted; 0x60000001 above was refused.
  EXPECT_FALSE(fresh.reject_unrepresentable_fixit(LINE_MAP_MAX_LOCATION_WITH_COLS));
}

TEST_F(AnnotatedTest, HintsKnowTheLinesTheyTouch) {
  annotated_location al(&set, 133);
  al.add_fixit_replace(source_span{131, 135}, "x");
  ASSERT_EQ(al.fixit_count(), 1u);
  const fixit_hint *h = al.fixit_at(0);
  // Same letters as the mapped file's name but a different address. The expected false shows that
  // file names are compared by pointer, so callers must pass the name held by the map.
  const char other_name[] = "a.c";
  struct Case {
    const char *file;
    int line;
    bool affects;
  } cases[] = {
      {file_a, 1, false}, {file_a, 2, true}, {file_a, 3, false},
      {other_name, 2, false}, {file_b, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(h->affects_line(c.file, c.line), c.affects);
  }
  EXPECT_FALSE(h->ends_with_newline());
}

TEST_F(AnnotatedTest, RangesAndThePrimaryExpansion) {
  annotated_location al(&set, 133);
  ASSERT_EQ(al.range_count(), 1u);
  EXPECT_EQ(al.range_at(0)->display_kind, SHOW_RANGE_WITH_CARET);
  EXPECT_EQ(al.range_at(0)->label, nullptr);
  // Adds 19 ranges after the primary one, so range n holds location 9 + n: index 3 is 12 and index
  // 19 is 28. Three ranges fit in the object and 16 in the first heap array, which makes the 20th
  // the first to need more room.
  for (location_t l = 10; l < 29; ++l)
    al.add_range(l, SHOW_RANGE_WITHOUT_CARET, nullptr);
  // The fourth range opened a heap array of 16; the 20th doubled it.
  EXPECT_EQ(al.range_count(), 20u);
  EXPECT_EQ(al.range_heap_capacity(), 32u);
  EXPECT_EQ(al.range_location(3), 12u);
  EXPECT_EQ(al.range_location(19), 28u);

  expanded_location x = al.expand_range(0);
  EXPECT_STREQ(x.file, "a.c");
  EXPECT_EQ(x.line, 2);
  EXPECT_EQ(x.column, 3);
  // The override replaces the column reported for range 0, even though it has already been
  // expanded. Zero means no override and brings back column 3.
  al.override_column(9);
  EXPECT_EQ(al.expand_range(0).column, 9);
  al.override_column(0);
  EXPECT_EQ(al.expand_range(0).column, 3);

  // Replacing range 0 drops the cached expansion; the label stays.
  al.range_at_mutable(0)->label = nullptr;
  al.set_range(0, 273, SHOW_LINES_WITHOUT_RANGE);
  x = al.expand_range(0);
  EXPECT_STREQ(x.file, "b.h");
  EXPECT_EQ(x.column, 4);
  EXPECT_EQ(al.range_at(0)->display_kind, SHOW_LINES_WITHOUT_RANGE);
  // An index equal to the current count appends a range instead of replacing one.
  al.set_range(al.range_count(), 7, SHOW_RANGE_WITH_CARET);
  EXPECT_EQ(al.range_count(), 21u);
  EXPECT_EQ(al.range_location(20), 7u);
  EXPECT_EQ(al.expand_range(20).column, 5);

  // Other ranges expand at their spelling point.
  const macro_line_map *m = linemap_add_macro_map(&set, nullptr, 405, 1);
  location_t token = linemap_note_macro_token(m, 0, 133, 7);
  al.add_range(token, SHOW_RANGE_WITHOUT_CARET, nullptr);
  x = al.expand_range(21);
  EXPECT_EQ(x.line, 2);
  EXPECT_EQ(x.column, 3);
  // Location 1 expands to the built-in file without a line.
  al.add_range(BUILTINS_LOCATION, SHOW_RANGE_WITHOUT_CARET, nullptr);
  x = al.expand_range(22);
  EXPECT_STREQ(x.file, "<built-in>");
  EXPECT_EQ(x.line, 0);
}

}  // namespace
