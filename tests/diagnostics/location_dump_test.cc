// The line-table statistics and the location dump over a known set of maps
// built from real files.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/diagnostic.h"
#include "vexel/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Splits text at newlines. Empty lines are kept because the dump uses them as separators, but a
// final newline adds no extra entry: "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a".
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

// A macro's identifier starts with its name.
struct fake_identifier {
  // Must stay the first member: a pointer to this struct is cast to identifier_node, and the name
  // is then read from its start.
  const char *name;
};

// Builds a line-map set with four ordinary maps: main.c, inc.h, main.c again after the include,
// and missing.h. The tests rely on this order when they index the maps, and the set is made anew
// for each test.
class LocationDump : public ::testing::Test {
protected:
  void SetUp() override {
    // main.c and inc.h exist on disk because the dump prints their source lines. missing.h is
    // deliberately not written, to cover a map whose source cannot be read.
    testkit::write_file(dir / "main.c", "int a;\n#include \"inc.h\"\nab\n");
    testkit::write_file(dir / "inc.h", "x\n");
    main_c = strdup((dir / "main.c").c_str());
    inc_h = strdup((dir / "inc.h").c_str());
    missing_h = strdup((dir / "missing.h").c_str());
    diagnostic_state_init(global_diagnostic_state, 0);
    // Locations up to this one are reserved, so the first one handed out is 2, matching the dump's
    // reserved interval.
    line_map_set_init(&set, BUILTINS_LOCATION);
    // The dump and the statistics take no set as an argument; they find it through this global.
    line_table = &set;
    linemap_add_ordinary_map(&set, LC_ENTER, 0, main_c, 1);
    linemap_start_line(&set, 1, 8);
    linemap_start_line(&set, 2, 18);
    linemap_add_ordinary_map(&set, LC_ENTER, 0, inc_h, 1);
    linemap_start_line(&set, 1, 8);
    linemap_add_ordinary_map(&set, LC_LEAVE, 0, nullptr, 0);
    linemap_start_line(&set, 3, 8);
    // This file is entered and not left, so its map is the last one and its includer is the third
    // map.
    linemap_add_ordinary_map(&set, LC_ENTER, 0, missing_h, 1);
    linemap_start_line(&set, 1, 8);
    linemap_start_line(&set, 2, 8);
  }
  void TearDown() override {
    diagnostic_state_finish(global_diagnostic_state);
    // Cleared before the frees, so that the global does not point to a set whose arrays are gone.
    line_table = nullptr;
    free(set.info_ordinary.maps);
    // Each macro map owns a separate array of token locations. These must go first, because the
    // pointers to them live in the array freed next.
    for (unsigned i = 0; i < set.info_macro.used; ++i)
      free(set.info_macro.maps[i].macro_locations);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
    free(main_c);
    free(inc_h);
    free(missing_h);
  }
  // Collects the dump in memory. The buffer and its size are dependable only after the stream is
  // flushed or closed, so fclose comes before the copy. The buffer then belongs to the caller and
  // is freed here.
  std::string dump() {
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    dump_location_info(stream);
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
  }

  testkit::TempDir dir;
  line_map_set set;
  char *main_c, *inc_h, *missing_h;  // kept for the maps
};

TEST_F(LocationDump, StatisticsAfterKnownMaps) {
  ::testing::internal::CaptureStderr();
  print_line_table_statistics();
  std::vector<std::string> lines =
      lines_of(::testing::internal::GetCapturedStderr());
  // Sizes are computed from the real struct, so a change in its layout does not break the expected
  // table.
  const long long ordinary = sizeof(ordinary_line_map);
  // Values below 10240 are shown as they are, then in k, and from 10485760 in M. Division rounds
  // down, and a blank stands in for the unit so that the columns line up.
  auto scaled = [](long long v) {
    char b[16];
    if (v >= 10485760)
      snprintf(b, sizeof b, "%5lldM", v / 1048576);
    else if (v >= 10240)
      snprintf(b, sizeof b, "%5lldk", v / 1024);
    else
      snprintf(b, sizeof b, "%5lld ", v);
    return std::string(b);
  };
  // The label is padded to 36 characters, and the value takes five more plus its unit.
  auto row = [&](const char *label, long long v) {
    std::string text = label;
    text.resize(36, ' ');
    return text + scaled(v);
  };
  // Taken from the set, since how many maps it reserves at a time is its own choice.
  long long allocated = set.info_ordinary.allocated;
  // The whole output is compared, so the order of the rows and the empty lines count too. With no
  // macro maps, the totals equal the ordinary maps' sizes.
  std::vector<std::string> expected = {
      "Number of expanded macros:                         0",
      "",
      "Line Table allocations during the compilation process",
      row("Number of ordinary maps used:", 4),
      row("Ordinary map used size:", 4 * ordinary),
      row("Number of ordinary maps allocated:", allocated),
      row("Ordinary maps allocated size:", allocated * ordinary),
      row("Number of macro maps used:", 0),
      row("Macro maps used size:", 0),
      row("Macro maps locations size:", 0),
      row("Macro maps size:", 0),
      row("Duplicated maps locations size:", 0),
      row("Total allocated maps size:", allocated * ordinary),
      row("Total used maps size:", 4 * ordinary),
      row("Ad-hoc table size:",
          (long long)set.location_adhoc_data_map.allocated *
              (long long)sizeof(adhoc_location_entry)),
      row("Ad-hoc table entries used:", 0),
      row("optimized_ranges:", 0),
      row("unoptimized_ranges:", 0),
      "",
  };
  EXPECT_EQ(lines, expected);
  // The scaling of the values, through the ad-hoc table's size (entries
  // of 32 bytes on the machines we build on).
  ASSERT_EQ(sizeof(adhoc_location_entry), 32u);
  // Only the recorded count is changed below, not the table itself. That is enough to reach the
  // limits without allocating megabytes, and the real count is restored at the end.
  unsigned saved = set.location_adhoc_data_map.allocated;
  // Values on both sides of each limit: 319 * 32 = 10208 stays plain and 320 * 32 = 10240 becomes
  // 10k; 327679 * 32 = 10485728 is still 10239k and 327680 * 32 = 10485760 becomes 10M.
  struct Scale {
    unsigned entries;
    const char *text;
  } scales[] = {{319, "10208 "}, {320, "   10k"}, {327679, "10239k"},
                {327680, "   10M"}};
  for (const Scale &s : scales) {
    set.location_adhoc_data_map.allocated = s.entries;
    ::testing::internal::CaptureStderr();
    print_line_table_statistics();
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("\nAd-hoc table size:                  " +
                       std::string(s.text) + "\n"),
              std::string::npos)
        << out;
  }
  set.location_adhoc_data_map.allocated = saved;
}

TEST_F(LocationDump, ListsEveryMapWithItsLines) {
  std::string text = dump();
  std::vector<std::string> lines = lines_of(text);
  // Stops here if the output is too short, since the next checks index into it.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "RESERVED LOCATIONS");
  EXPECT_EQ(lines[1], "  location_t interval: 0 <= loc < 2");
  EXPECT_EQ(lines[2], "");
  const ordinary_line_map *maps = set.info_ordinary.maps;
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ordinary_line_map &m = maps[i];
    // A map ends where the next one starts. The last has no successor, so its end is the highest
    // location given out so far.
    location_t end = i < 3 ? maps[i + 1].start_location : set.highest_location;
    const char *reasons[] = {"0 (LC_ENTER)", "0 (LC_ENTER)", "1 (LC_LEAVE)",
                             "0 (LC_ENTER)"};
    // The range bits are the low part of the combined count, so the column bits are the
    // difference. Only maps 1 and 3 come from an include and name the map that includes them.
    std::string header =
        "ORDINARY MAP: " + std::to_string(i) + "\n" +
        "  location_t interval: " + std::to_string(m.start_location) +
        " <= loc < " + std::to_string(end) + "\n" + "  file: " + m.to_file +
        "\n" + "  starting at line: " + std::to_string(m.to_line) + "\n" +
        "  column and range bits: " + std::to_string(m.column_and_range_bits) +
        "\n" + "  column bits: " +
        std::to_string(m.column_and_range_bits - m.range_bits) + "\n" +
        "  range bits: " + std::to_string(m.range_bits) + "\n" +
        "  reason: " + reasons[i] + "\n" + "  included from location: " +
        std::to_string(m.included_from) +
        (i == 1 ? " (in ordinary map 0)" : i == 3 ? " (in ordinary map 2)" : "") +
        "\n";
    // Searched for as a block and not by line index, because a varying number of source and ruler
    // lines follows each header.
    EXPECT_NE(text.find(header), std::string::npos) << text;
  }
  // The missing file's map ends with its header: no source line follows.
  size_t missing = text.find("  file: " + std::string(missing_h));
  ASSERT_NE(missing, std::string::npos);
  size_t after = text.find("\n\nUNALLOCATED LOCATIONS", missing);
  ASSERT_NE(after, std::string::npos);
  // Searching from this map to the end of the text is enough because it is the last ordinary map.
  EXPECT_EQ(text.find("|loc:", missing), std::string::npos);

  // The line "ab" of main.c, then its rulers: the locations are below 1000
  // but above 99, so a hundreds, a tens and a units row, each with a digit
  // for columns 1 and 2.
  const ordinary_line_map &third = maps[2];
  // Column 0 gives the base location of the line, which is the number the dump prints beside the
  // source text.
  location_t loc = linemap_line_column_location(&set, &third, 3, 0);
  char line[128];
  snprintf(line, sizeof line, "%s:%3i|loc:%5i|ab", main_c, 3, (int)loc);
  size_t at = text.find(std::string(line) + "\n");
  ASSERT_NE(at, std::string::npos) << text;
  // A fourth digit would add another ruler row, and the three divisors below would no longer
  // match.
  ASSERT_LT(set.highest_location, 1000u);
  std::vector<std::string> after_line = lines_of(text.substr(at));
  // The width of everything before the second bar: the name, then 6 for the colon and "|loc:", 3
  // for the line number and 5 for the location. The ruler's bar so falls right under the bar
  // before "ab".
  int indent = 6 + (int)strlen(main_c) + 3 + 5;
  int divisors[] = {100, 10, 1};
  for (int r = 0; r < 3; ++r) {
    std::string ruler(indent, ' ');
    ruler += "|";
    // The low range bits are not part of the column, so neighbouring columns are 1 << range_bits
    // locations apart. Each row shows one decimal digit: for location 164 the rows would show 1, 6
    // and 4.
    for (int column = 1; column <= 2; ++column)
      ruler += (char)('0' + ((loc + (column << third.range_bits)) /
                             divisors[r]) % 10);
    // Entry 0 is the source line itself, so the rulers start at entry 1.
    EXPECT_EQ(after_line[1 + r], ruler);
  }
  // Ordinary and macro locations share the range below 2147483648, which is 2 to the power 31;
  // values from there up are the ad-hoc ones.
  EXPECT_NE(text.find("UNALLOCATED LOCATIONS\n  location_t interval: " +
                      std::to_string(set.highest_location) +
                      " <= loc < 2147483648\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("MAX_LOCATION_T\n  location_t interval: 2147483647 "
                      "<= loc < 2147483648\n\nAD-HOC LOCATIONS\n"
                      "  location_t interval: 2147483648 <= loc < "
                      "4294967295\n\n"),
            std::string::npos);
}

TEST_F(LocationDump, MacroTokensInsideTheMapEncodeTheirIndex) {
  static fake_identifier name = {"TWICE"};
  location_t expansion = linemap_line_column_location(
      &set, &set.info_ordinary.maps[0], 1, 1);
  const macro_line_map *map = linemap_add_macro_map(
      &set, reinterpret_cast<identifier_node *>(&name), expansion, 2);
  ASSERT_NE(map, nullptr);
  location_t start = map->start_location;
  // Both locations of each token are set to the token's own place in the macro map, start plus its
  // index. That is the case where the dump reports which token a location encodes. Both tokens are
  // noted before the dump reads them.
  linemap_note_macro_token(map, 0, start, start);
  linemap_note_macro_token(map, 1, start + 1, start + 1);
  ::testing::internal::CaptureStderr();
  // Standard error is captured around the dump because the note on the expansion point goes there,
  // not to the stream passed in.
  std::string text = dump();
  std::string notes = ::testing::internal::GetCapturedStderr();
  std::string s = std::to_string(start), s1 = std::to_string(start + 1);
  // The interval is two locations long, one for each token, so it ends at start + 2.
  EXPECT_NE(text.find("MACRO 0: TWICE (2 tokens)\n"
                      "  location_t interval: " + s + " <= loc < " +
                      std::to_string(start + 2) + "\n"
                      "  map->start_location: " + s + "\n"
                      "  macro_locations:\n"
                      "    0: " + s + ", " + s + "\n"
                      "x-location == y-location == " + s +
                      " encodes token # 0\n"
                      "    1: " + s1 + ", " + s1 + "\n"
                      "x-location == y-location == " + s1 +
                      " encodes token # 1\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(notes.find("note: expansion point is location " +
                       std::to_string(expansion)),
            std::string::npos)
      << notes;
}

}  // namespace
