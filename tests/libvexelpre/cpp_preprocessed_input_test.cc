// Reading a preprocessed main file: the line markers at its top name the
// original file and the working directory; without them the text starts
// on line 1.  Through the test client and, for the line table, the
// library.
#include "harness_cases.h"
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/line-map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using cpptest::Case;
using cpptest::check;

namespace {

const std::vector<std::string> preprocessed = {"-preprocessed", "-follow"};

TEST(CppPreprocessedInput, LeadingLineMarkers) {
  check({
      {"original file, working directory, built-in and command-line maps",
       preprocessed,
       "# 0 \"orig.c\"\n# 0 \"/work/dir//\"\n# 0 \"<built-in>\"\n"
       "# 0 \"<command-line>\"\n# 1 \"orig.c\"\nint x;\n",
       "# dir /work/dir\n"
       "# file <built-in> line 0 sysp 0 reason 3\n"
       "# file <command-line> line 0 sysp 0 reason 3\n"
       "# file orig.c line 1 sysp 0 reason 3\n"
       "1:1 NAME int BOL\n1:5 NAME x WS\n1:6 OP ;\n2:0 EOF BOL\n",
       ""},
      {"a second marker that names no directory is an ordinary marker",
       preprocessed, "# 1 \"orig.c\"\n# 7 \"x.c\"\na\n",
       "# file x.c line 7 sysp 0 reason 3\n7:1 NAME a BOL\n8:0 EOF BOL\n", ""},
      {"a string too short for a directory", preprocessed,
       "# 1 \"orig.c\"\n# 1 \"//\"\na\n",
       "# file // line 1 sysp 0 reason 3\n1:1 NAME a BOL\n2:0 EOF BOL\n", ""},
      {"no marker: the text starts on line 1", preprocessed, "int y;\n\nz\n",
       "1:1 NAME int BOL\n1:5 NAME y WS\n1:6 OP ;\n3:1 NAME z BOL\n"
       "4:0 EOF BOL\n",
       ""},
      {"a marker for line 10 is not a leading marker", preprocessed,
       "# 10 \"orig.c\"\nq\n",
       "# file orig.c line 10 sysp 0 reason 3\n10:1 NAME q BOL\n"
       "11:0 EOF BOL\n",
       ""},
      {"without the preprocessed option markers are directives",
       {"-follow"},
       "# 1 \"orig.c\"\n# 1 \"/d//\"\nr\n",
       "# file orig.c line 1 sysp 0 reason 3\n"
       "# file /d// line 1 sysp 0 reason 3\n1:1 NAME r BOL\n2:0 EOF BOL\n",
       ""},
  });
}

// The leading marker renames the main file's own map instead of adding
// one: a single map, entered, naming the original file from line 1.
TEST(CppPreprocessedInput, LeadingMarkerReplacesTheFirstMap) {
  testkit::TempDir dir;
  std::string path = dir / "t.i";
  testkit::write_file(path, "# 1 \"orig.c\"\nint x;\n");
  static line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  cpp_engine_get_options(engine)->preprocessed = 1;
  cpp_apply_post_options(engine);
  const char *name = cpp_read_main_file(engine, path.c_str(), false);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "orig.c");
  ASSERT_EQ(set.info_ordinary.used, 1u);
  const ordinary_line_map &map = set.info_ordinary.maps[0];
  EXPECT_EQ(map.reason, LC_ENTER);
  EXPECT_STREQ(map.to_file, "orig.c");
  EXPECT_EQ(map.to_line, 1u);
  const preprocessing_token *t = cpp_next_token(engine);
  ASSERT_EQ(t->kind, CPP_NAME);
  expanded_location x = linemap_expand_location(
      &set, linemap_find_ordinary_map(&set, t->location), t->location);
  EXPECT_STREQ(x.file, "orig.c");
  EXPECT_EQ(x.line, 1);
  cpp_destroy_engine(engine);
  free(set.info_ordinary.maps);
  free(set.info_macro.maps);
}

}  // namespace
