// A line-map set whose map arrays come from a tracking allocator, so that
// the test, as the set's client, releases them.
#pragma once

#include "libvexelpre/line-map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace maptest {

inline std::set<void *> &tracked_blocks() {
  static std::set<void *> blocks;
  return blocks;
}

inline void *tracked_realloc(void *block, size_t size) {
  if (block)
    tracked_blocks().erase(block);
  void *p = realloc(block, size ? size : 1);
  tracked_blocks().insert(p);
  return p;
}

class MapsTest : public ::testing::Test {
protected:
  void SetUp() override {
    line_map_set_init(&set, BUILTINS_LOCATION);
    set.linemap_realloc_hook = tracked_realloc;
  }
  void TearDown() override {
    if (line_table == &set)
      line_table = nullptr;
    for (void *p : tracked_blocks())
      free(p);
    tracked_blocks().clear();
  }

  // a.c lines 1-3 (7 column bits), b.h line 1 entered from a.c:3:10, then
  // a.c again from line 4; see the expected locations in the tests.
  void build_two_files() {
    map_a = linemap_add_ordinary_map(&set, LC_ENTER, 0, file_a, 1);
    EXPECT_EQ(linemap_start_line(&set, 1, 80), 2u);
    EXPECT_EQ(linemap_column_location(&set, 5), 7u);
    EXPECT_EQ(linemap_start_line(&set, 2, 80), 130u);
    EXPECT_EQ(linemap_start_line(&set, 3, 80), 258u);
    EXPECT_EQ(linemap_column_location(&set, 10), 268u);
    map_b = linemap_add_ordinary_map(&set, LC_ENTER, 0, file_b, 1);
    EXPECT_EQ(linemap_start_line(&set, 1, 80), 269u);
    EXPECT_EQ(linemap_column_location(&set, 4), 273u);
    map_back = linemap_add_ordinary_map(&set, LC_LEAVE, 0, nullptr, 0);
    EXPECT_EQ(linemap_start_line(&set, 4, 80), 402u);
    map_a = &set.info_ordinary.maps[0];
    map_b = &set.info_ordinary.maps[1];
    map_back = &set.info_ordinary.maps[2];
  }

  const char *file_a = "a.c";
  const char *file_b = "b.h";
  const ordinary_line_map *map_a = nullptr;
  const ordinary_line_map *map_b = nullptr;
  const ordinary_line_map *map_back = nullptr;
  line_map_set set{};
};

}  // namespace maptest
