// The source-file cache (slots, line ends, records, byte-order marks, input
// character sets), source text between locations, and the enabled test with
// push/pop classification history over real line maps.
#include "common/run_program.h"
#include "vexel/diagnostic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <unistd.h>

namespace {

class FileCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/file-cache-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    diagnostic_state_init(global_diagnostic_state, 4);
  }
  void TearDown() override {
    diagnostic_file_cache_fini(global_diagnostic_state);
    if (line_table == &maps)
      line_table = nullptr;
    // The set's client owns its map arrays.
    free(maps.info_ordinary.maps);
    free(maps.info_macro.maps);
    free(maps.location_adhoc_data_map.data);
    testkit::run_program({"rm", "-rf", dir});
  }
  // The cache keeps the caller's path pointers, so paths live as long as
  // the test.
  const std::string &put(const std::string &name, const std::string &text) {
    names.push_back(dir + "/" + name);
    testkit::write_file(names.back(), text);
    return names.back();
  }
  static std::string line(const std::string &path, int n) {
    char_span s = source_line_at(path.c_str(), n);
    return s.data ? std::string(s.data, s.length) : std::string("<none>");
  }
  std::string dir;
  std::list<std::string> names;
  line_map_set maps{};
};

TEST_F(FileCacheTest, LineEnds) {
  struct Case {
    const char *content;
    std::vector<std::string> lines;  // then <none>
    bool lacks_newline;
  } cases[] = {
      {"a\nb\n", {"a", "b"}, false},
      {"a\nb", {"a", "b"}, true},
      {"a\nb\r", {"a", "b"}, false},
      {"a\r\nb\r\n", {"a\r", "b\r"}, false},
      {"a\rb\rc", {"a", "b", "c"}, true},
      {"", {}, true},
  };
  int i = 0;
  for (const Case &c : cases) {
    const std::string &path = put("f" + std::to_string(i++), c.content);
    for (size_t k = 0; k < c.lines.size(); ++k)
      EXPECT_EQ(line(path, (int)k + 1), c.lines[k]) << c.content;
    EXPECT_EQ(line(path, (int)c.lines.size() + 1), "<none>") << c.content;
    EXPECT_EQ(location_lacks_final_newline(path.c_str()), c.lacks_newline)
        << c.content;
  }
  EXPECT_EQ(source_line_at(nullptr, 1).data, nullptr);
  EXPECT_EQ(source_line_at(put("z", "x\n").c_str(), 0).data, nullptr);
  EXPECT_EQ(line(put("gone", "x\n"), 1), "x");
  unlink((dir + "/gone").c_str());
  diagnostics_file_cache_forcibly_evict_file(names.back().c_str());
  EXPECT_EQ(line(names.back(), 1), "<none>");
}

TEST_F(FileCacheTest, CarriageReturnAtTheEndOfABlock) {
  // The CR is the last byte of the first 4096-byte read: whether it ends
  // the line alone or with the LF is decided by the next read.
  std::string first(4095, 'a');
  const std::string &crlf = put("crlf.c", first + "\r\nb\n");
  EXPECT_EQ(line(crlf, 1), first + "\r");
  EXPECT_EQ(line(crlf, 2), "b");
  EXPECT_EQ(line(crlf, 3), "<none>");
  const std::string &cr = put("cr.c", first + "\rb\n");
  EXPECT_EQ(line(cr, 1), first);
  EXPECT_EQ(line(cr, 2), "b");
}

TEST_F(FileCacheTest, LongFileUsesSampledRecords) {
  std::string text;
  for (int i = 1; i <= 1000; ++i)
    text += "line " + std::to_string(i) + "\n";
  const std::string &path = put("big.c", text);
  // The line maps record 1000 lines for the file.
  line_map_set_init(&maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, path.c_str(), 1);
  for (int i = 1; i <= 1000; ++i)
    linemap_start_line(&maps, i, 20);
  line_table = &maps;
  EXPECT_EQ(line(path, 1000), "line 1000");
  EXPECT_EQ(line(path, 5), "line 5");
  EXPECT_EQ(line(path, 999), "line 999");
  EXPECT_EQ(line(path, 500), "line 500");
  file_cache_entry *e =
      lookup_file(global_diagnostic_state->file_cache_, path.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->total_lines, 1000u);
  EXPECT_LE(e->records.size(), 100u);
  EXPECT_GE(e->records.size(), 99u);
  // Lines larger than the first block are read in growing blocks.
  EXPECT_GT(e->size, 4096u);
}

TEST_F(FileCacheTest, ShortFileJumpsBackThroughItsRecords) {
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += "l" + std::to_string(i) + "\n";
  const std::string &path = put("ten.c", text);
  line_map_set_init(&maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, path.c_str(), 1);
  for (int i = 1; i <= 10; ++i)
    linemap_start_line(&maps, i, 20);
  line_table = &maps;
  EXPECT_EQ(line(path, 5), "l5");
  file_cache_entry *e =
      lookup_file(global_diagnostic_state->file_cache_, path.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->records.size(), 5u);
  // Line 2 comes from its record: the reading position stays at line 5.
  EXPECT_EQ(line(path, 2), "l2");
  EXPECT_EQ(e->line_num, 5u);
  EXPECT_EQ(line(path, 10), "l10");
  EXPECT_EQ(line(path, 11), "<none>");
}

// A slot made while the file is still being preprocessed (the line maps
// know line 1 only) indexes every line it reads: going back to any line
// quotes it from the index, without reading the file again from the top.
TEST_F(FileCacheTest, SlotMadeEarlyIndexesEveryLine) {
  std::string text;
  for (int i = 1; i <= 5000; ++i)
    text += "row " + std::to_string(i) + "\n";
  const std::string &path = put("early.c", text);
  line_map_set_init(&maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, path.c_str(), 1);
  linemap_start_line(&maps, 1, 20);
  line_table = &maps;
  EXPECT_EQ(line(path, 1), "row 1");
  EXPECT_EQ(line(path, 4000), "row 4000");
  file_cache_entry *e =
      lookup_file(global_diagnostic_state->file_cache_, path.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->total_lines, 1u);
  for (int n : {1, 3999, 4000, 17, 2500})
    EXPECT_EQ(line(path, n), "row " + std::to_string(n)) << n;
  EXPECT_EQ(e->line_num, 4000u);
  EXPECT_EQ(line(path, 5000), "row 5000");
  EXPECT_EQ(line(path, 5001), "<none>");
  EXPECT_EQ(line(path, 4999), "row 4999");
}

TEST_F(FileCacheTest, EvictionByUseCount) {
  std::vector<std::string> paths;
  for (int i = 0; i < 17; ++i)
    paths.push_back(put("s" + std::to_string(i), "file " + std::to_string(i)));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(line(paths[i], 1), "file " + std::to_string(i));
  // Slot 0 is used again, so the 17th file replaces the next-least-used.
  EXPECT_EQ(line(paths[0], 1), "file 0");
  EXPECT_EQ(line(paths[16], 1), "file 16");
  file_cache *cache = global_diagnostic_state->file_cache_;
  EXPECT_NE(lookup_file(cache, paths[0].c_str()), nullptr);
  EXPECT_EQ(lookup_file(cache, paths[1].c_str()), nullptr);
  // The slot just filled is not the next victim.
  unsigned highest = 0;
  unsigned victim = evicted_slot(cache, &highest);
  EXPECT_STRNE(cache->slots[victim].path, paths[16].c_str());
  // An evicted file is read again from disk.
  testkit::write_file(paths[0], "changed");
  diagnostics_file_cache_forcibly_evict_file(paths[0].c_str());
  EXPECT_EQ(line(paths[0], 1), "changed");
}

const char *latin1(const char *) { return "ISO-8859-1"; }

TEST_F(FileCacheTest, ByteOrderMarkAndCharsets) {
  const std::string &bom = put("bom.c", "\xEF\xBB\xBFint x;\n");
  EXPECT_EQ(line(bom, 1), "\xEF\xBB\xBFint x;");
  diagnostic_file_cache_fini(global_diagnostic_state);
  diagnostic_set_input_context(global_diagnostic_state, nullptr, true);
  EXPECT_EQ(line(bom, 1), "int x;");

  const std::string &l1 = put("l1.c", "caf\xE9\nok\n");
  diagnostic_set_input_context(global_diagnostic_state, latin1, false);
  EXPECT_EQ(line(l1, 1), "caf\xC3\xA9");
  EXPECT_EQ(line(l1, 2), "ok");
  // A file the converting reader cannot read gives no lines.
  const std::string &gone = put("l2.c", "x\n");
  unlink(gone.c_str());
  EXPECT_EQ(line(gone, 1), "<none>");
}

TEST_F(FileCacheTest, DisplayColumnsAndTextBetween) {
  const std::string &path = put("t.c", "\tx\nfoo(a,\n\t  b,\n\tc);\n");
  line_map_set_init(&maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, path.c_str(), 1);
  location_t l[5];
  for (int i = 1; i <= 4; ++i)
    l[i] = linemap_start_line(&maps, i, 20);
  linemap_column_location(&maps, 10);
  line_table = &maps;
  const char *file = maps.info_ordinary.maps[0].to_file;
  display_column_policy policy(8);
  EXPECT_EQ(location_display_column({file, 1, 2, nullptr, false}, policy), 9);
  EXPECT_EQ(location_display_column({file, 1, 0, nullptr, false}, policy), 0);
  EXPECT_EQ(location_display_column({nullptr, 1, 2, nullptr, false}, policy),
            2);
  // Line 2 column 1 through line 4 column 3: blanks after each line break
  // become one space.
  char *text = source_text_between_locations(l[2] + 1, l[4] + 3);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "foo(a, b, c)");
  free(text);
  EXPECT_EQ(source_text_between_locations(l[4] + 3, l[2] + 1), nullptr);
  text = source_text_between_locations(l[2] + 1, l[2] + 3);
  EXPECT_STREQ(text, "foo");
  free(text);
  EXPECT_EQ(source_text_between_locations(l[2], l[2] + 3), nullptr);
  // Past the end of line 2 (six bytes).
  EXPECT_EQ(source_text_between_locations(l[2] + 1, l[2] + 7), nullptr);
  EXPECT_EQ(expand_location(BUILTINS_LOCATION).line, 0);
  EXPECT_EQ(expand_location(UNKNOWN_LOCATION).file, nullptr);
}

// Push, change, pop: history entries apply only at and after their
// location, and a pop sends the scan back to before the push.
TEST_F(FileCacheTest, PushPopClassification) {
  line_map_set_init(&maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, "p.c", 1);
  location_t line[11];
  for (int i = 1; i <= 10; ++i)
    line[i] = linemap_start_line(&maps, i, 20);
  line_table = &maps;
  diagnostic_state *c = global_diagnostic_state;
  diagnostic_classify_option(c, 2, DK_ERROR, line[2]);   // -Werror=2 at 2
  diagnostic_push_classification(c);                     // at 3
  diagnostic_classify_option(c, 2, DK_IGNORED, line[4]); // ignored at 4
  diagnostic_classify_option(c, 0, DK_WARNING, line[5]); // every option at 5
  diagnostic_pop_classification(c, line[7]);             // pop at 7
  diagnostic_classify_option(c, 3, DK_UNSPECIFIED, line[8]);

  struct Case {
    int line, option;
    bool enabled;
    diagnostic_kind kind;
  } cases[] = {
      {1, 2, true, DK_WARNING},  // before any change: the per-option entry
      {2, 2, true, DK_ERROR},
      {4, 2, false, DK_IGNORED},
      {5, 2, true, DK_WARNING},  // option 0 applies to every option
      {6, 1, true, DK_WARNING},
      {7, 2, true, DK_ERROR},    // past the pop: back to before the push
      {9, 2, true, DK_ERROR},
      {9, 3, true, DK_WARNING},  // kind 0 falls through to the option entry
  };
  for (const Case &k : cases) {
    annotated_location where(&maps, line[k.line]);
    diagnostic_record record;
    diagnostic_set_info_translated(&record, "", nullptr, &where, DK_WARNING);
    record.option_index = k.option;
    EXPECT_EQ(diagnostic_is_enabled(c, &record), k.enabled)
        << "line " << k.line << " option " << k.option;
    EXPECT_EQ(record.kind, k.kind) << "line " << k.line;
    record.inlining.release();
    EXPECT_EQ(warning_enabled_at_location(line[k.line], k.option), k.enabled);
  }
  c->inhibit_warnings = true;
  EXPECT_FALSE(warning_enabled_at_location(line[2], 2));
}

}  // namespace
