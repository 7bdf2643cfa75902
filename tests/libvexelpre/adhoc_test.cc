// Ad-hoc locations and packed ranges.
#include "maps_fixture.h"

#include <vector>

namespace {

// Checks how a locus, a source span, a data pointer and a discriminator are folded into one
// location value, either by packing a short span into the low range bits or through an entry in
// the set's ad-hoc table. SetUp provides a map with 5 range bits and the location L at column 4,
// from which the tests derive their inputs. Results are read back through the accessors and
// combined again to see that equal inputs share an entry. Table growth, a rebuild and macro
// locations follow.
class AdhocTest : public maptest::MapsTest {
protected:
  void SetUp() override {
    MapsTest::SetUp();
    set.default_range_bits = 5;
    map = linemap_add_ordinary_map(&set, LC_ENTER, 0, "a.c", 1);
    EXPECT_EQ(map->start_location, 32u);  // rounded up to the range bits
    EXPECT_EQ(linemap_start_line(&set, 1, 80), 32u);
    // Read from the set's array after the line has started, when the map has the widths the first
    // test asserts: 12 bits for column and range, 5 of them for the range. The other 7 hold
    // columns up to 127, enough for the requested 80.
    map = &set.info_ordinary.maps[0];
    L = linemap_column_location(&set, 4);
  }
  const ordinary_line_map *map = nullptr;
  location_t L = 0;
};

TEST_F(AdhocTest, CombiningPacksOrTablesASpan) {
  ASSERT_EQ(map->range_bits, 5u);
  ASSERT_EQ(map->column_and_range_bits, 12u);
  ASSERT_EQ(L, 32u + (4u << 5));
  int data = 0;
  // A span packs when it starts at the locus, carries neither data nor discriminator, and its
  // length in columns fits the range bits. With L = 160 the short span ends at 256, three columns
  // on, and gives 163; 32 columns do not fit, as 5 bits hold at most 31.
  struct Case {
    const char *what;
    location_t locus, start, finish;
    void *data;
    // Lost when the locus is 0 and there is no data: the last case passes 5 and still expects
    // plain location 0.
    unsigned discriminator;
    bool adhoc;            // result has the top bit
    location_t plain;      // the result when it is not ad hoc
    source_span span;      // of the result
  } cases[] = {
      {"empty span", L, L, L, nullptr, 0, false, L, {L, L}},
      {"short span packs", L, L, L + (3 << 5), nullptr, 0, false, L | 3,
       {L, L + (3 << 5)}},
      {"span of 2^R columns", L, L, L + (32 << 5), nullptr, 0, true, 0,
       {L, L + (32 << 5)}},
      {"start before the locus", L, L - 32, L, nullptr, 0, true, 0,
       {L - 32, L}},
      {"with data", L, L, L, &data, 0, true, 0, {L, L}},
      {"with a discriminator", L, L, L, nullptr, 7, true, 0, {L, L}},
      {"locus 0 without data", 0, 0, 0, nullptr, 5, false, 0, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    location_t r = linemap_combine_location(&set, c.locus, c.start, c.finish,
                                            c.data, c.discriminator);
    EXPECT_EQ(IS_ADHOC_LOC(r), c.adhoc);
    if (!c.adhoc) {
      EXPECT_EQ(r, c.plain);
    }
    source_span span = linemap_location_range(&set, r);
    EXPECT_EQ(span.start, c.span.start);
    EXPECT_EQ(span.finish, c.span.finish);
    if (c.adhoc) {
      EXPECT_EQ(linemap_adhoc_locus(&set, r), c.locus);
      EXPECT_EQ(linemap_adhoc_data(&set, r), c.data);
      EXPECT_EQ(linemap_adhoc_discriminator(&set, r), c.discriminator);
      EXPECT_EQ(linemap_location_discriminator(&set, r), c.discriminator);
      EXPECT_FALSE(linemap_is_pure_location(&set, r));
      EXPECT_EQ(linemap_pure_location(&set, r), c.locus);
      // The same combination finds the same entry.
      EXPECT_EQ(linemap_combine_location(&set, c.locus, c.start, c.finish,
                                         c.data, c.discriminator),
                r);
      // An ad-hoc locus stands for the location it wraps.
      EXPECT_EQ(linemap_combine_location(&set, r, c.locus, c.locus, nullptr,
                                         0),
                c.locus);
      expanded_location x = linemap_expand_location(&set, map, r);
      EXPECT_EQ(x.data, c.data);
      EXPECT_EQ(x.column, 4);
    }
  }
  // Four of the seven cases need an entry, and repeating their combinations added none.
  EXPECT_EQ(set.location_adhoc_data_map.curr_loc, 4u);
  // The empty and the short span, and each ad-hoc locus combined with an
  // empty span (d = 0).
  EXPECT_EQ(set.num_optimized_ranges, 6u);
  EXPECT_EQ(set.num_unoptimized_ranges, 4u);  // two spans, each twice
  EXPECT_EQ(linemap_location_discriminator(&set, L), 0u);
  EXPECT_TRUE(linemap_is_pure_location(&set, L));
  EXPECT_FALSE(linemap_is_pure_location(&set, L | 3));
  EXPECT_EQ(linemap_pure_location(&set, L | 3), L);
}

TEST_F(AdhocTest, TableGrowsAndKeepsItsEntries) {
  std::vector<location_t> made;
  // The discriminator alone makes these combinations differ. 129 entries are one more than 128, so
  // the capacity has reached 256.
  for (unsigned i = 1; i <= 129; ++i)
    made.push_back(linemap_combine_location(&set, L, L, L, nullptr, i));
  EXPECT_EQ(set.location_adhoc_data_map.allocated, 256u);
  for (unsigned i = 1; i <= 129; ++i) {
    SCOPED_TRACE(i);
    // An ad-hoc location is the entry's index with the top bit set, so growing the table must not
    // renumber entries.
    EXPECT_EQ(made[i - 1], (i - 1) | ADHOC_LOCATION_BIT);
    EXPECT_EQ(linemap_combine_location(&set, L, L, L, nullptr, i), made[i - 1]);
    EXPECT_EQ(linemap_adhoc_discriminator(&set, made[i - 1]), i);
  }
  // A table rebuilt from the entry array finds them too.
  linemap_rebuild_adhoc_table(&set);
  EXPECT_EQ(linemap_combine_location(&set, L, L, L, nullptr, 64), made[63]);
  EXPECT_EQ(set.location_adhoc_data_map.curr_loc, 129u);
}

TEST_F(AdhocTest, MacroLocationsHaveNoRange) {
  const macro_line_map *m = linemap_add_macro_map(&set, nullptr, L, 1);
  location_t t = linemap_note_macro_token(m, 0, L | 3, L | 3);
  source_span span = linemap_location_range(&set, t);
  // The token was noted with L | 3, yet the range packed there does not show through: a macro
  // location is its own start and finish.
  EXPECT_EQ(span.start, t);
  EXPECT_EQ(span.finish, t);
  EXPECT_TRUE(linemap_is_pure_location(&set, t));
  EXPECT_EQ(linemap_pure_location(&set, t), t);
  // Spans that end among the macro locations are not packed.
  EXPECT_TRUE(IS_ADHOC_LOC(linemap_combine_location(&set, L, L, t, nullptr, 0)));
}

}  // namespace
