// Locations inside string literals with the real preprocessor: an engine
// lexes a file, the adjacent literals are recorded as a client does, and
// the substring locations come from the engine's string interpretation.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/cpp-literals.h"
#include "libvexelpre/literal-services.h"
#include "vexel/diagnostic.h"
#include "vexel/input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool quiet(cpp_engine *, int, int, annotated_location *, const char *,
           va_list *) {
  return false;
}

class LiteralLocations : public ::testing::Test {
 protected:
  // Lexes SOURCE (written to s.c) and keeps the location of every run of
  // adjacent string tokens; runs of two or more are recorded.
  void lex(const std::string &source) {
    testkit::write_file(dir / "s.c", source);
    path = dir / "s.c";
    text = source + '\n';
    diagnostic_state_init(global_diagnostic_state, 0);
    line_map_set_init(&set, BUILTINS_LOCATION);
    line_table = &set;
    engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
    cpp_engine_get_callbacks(engine)->diagnostic_hook = quiet;
    cpp_apply_post_options(engine);
    linemap_add_ordinary_map(&set, LC_ENTER, 0, path.c_str(), 1);
    linemap_start_line(&set, 1, 80);
    push_input_buffer(engine, reinterpret_cast<unsigned char *>(&text[0]),
                      source.size(), false);
    cpp_set_main_buffer(engine);
    std::vector<location_t> run;
    for (;;) {
      const preprocessing_token *t = cpp_next_token(engine);
      if (t->kind == CPP_PADDING)
        continue;
      // The token's own location: its spelling, or with expansion tracking
      // a location in the expansion's map.
      if (t->kind == CPP_STRING) {
        run.push_back(t->location);
        continue;
      }
      if (run.size() >= 2)
        record_string_concatenation(table, (int)run.size(), run.data());
      if (!run.empty()) {
        literals.push_back(run.front());
        // The joined literal as a front end records it: one location
        // from the first string to the last.
        joined.push_back(linemap_combine_location(&set, run.front(),
                                                  run.front(), run.back(),
                                                  nullptr, 0));
      }
      run.clear();
      if (t->kind == CPP_EOF)
        break;
    }
  }
  void TearDown() override {
    delete table;
    if (engine)
      cpp_destroy_engine(engine);
    diagnostic_state_finish(global_diagnostic_state);
    line_table = nullptr;
    free(set.info_ordinary.maps);
    for (unsigned i = 0; i < set.info_macro.used; ++i)
      free(set.info_macro.maps[i].macro_locations);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
  }
  // "LINE:COL" of the caret, start and finish of the substring, or the
  // reason there is none.
  std::string where(location_t literal, int caret, int start, int end,
                    bool use_table = true) {
    engine_string_literal_services services(engine);
    location_t loc = 0;
    if (const char *reason = get_location_within_string(
            &services, use_table ? table : nullptr, literal, CPP_STRING, caret,
            start, end, &loc))
      return reason;
    std::string out;
    for (location_aspect aspect : {LOCATION_ASPECT_CARET, LOCATION_ASPECT_START,
                                   LOCATION_ASPECT_FINISH}) {
      expanded_location x = expand_location_1(loc, false, aspect);
      if (!out.empty())
        out += ' ';
      out += std::to_string(x.line) + ":" + std::to_string(x.column);
    }
    return out;
  }

  testkit::TempDir dir;
  std::string path, text;
  line_map_set set;
  cpp_engine *engine = nullptr;
  string_concat_table *table = string_concat_table_create();
  std::vector<location_t> literals, joined;
};

TEST_F(LiteralLocations, ConcatenatedOverTwoLines) {
  // Columns of line 1: the quote at 3, a=4 b=5 %=6 d=7; line 2: the quote at
  // 3, \x41 at 4-7, the two bytes of é at 8 and 9, the quote at 10.
  lex("f(\"ab%d\"\n  \"\\x41\xc3\xa9\");");
  ASSERT_EQ(literals.size(), 1u);
  location_t s = literals[0];
  struct Case {
    int caret, start, end;
    const char *expected;
  } cases[] = {
      {2, 2, 3, "1:6 1:6 1:7"},    // "%d"
      {4, 4, 4, "2:4 2:4 2:7"},    // the hex escape is one character
      {5, 5, 6, "2:8 2:8 2:9"},    // both bytes of é
      {7, 0, 7, "2:10 1:4 2:10"},  // up to the terminator
      {8, 0, 0, "caret_idx out of range"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(where(s, c.caret, c.start, c.end), c.expected)
        << c.caret << c.start << c.end;
}

TEST_F(LiteralLocations, ThroughAMacro) {
  lex("#define ONE \"xy\"\nONE;");
  ASSERT_EQ(literals.size(), 1u);
  // One literal out of a macro is found at its spelling.
  EXPECT_EQ(where(literals[0], 1, 1, 1), "1:15 1:15 1:15");
}

TEST_F(LiteralLocations, AdjacentLiteralsOutOfOneMacro) {
  lex("#define TWO \"ab\" \"cd\"\nTWO;\n\"ef\" \"gh\";");
  ASSERT_EQ(joined.size(), 2u);
  // With the run recorded, each string is found at its spelling in the
  // definition: "d" is the second string's second character.
  EXPECT_EQ(where(joined[0], 3, 3, 3), "1:20 1:20 1:20");
  // Without the record only the joined location is known, and it spans
  // two locations of the macro map: no place inside it can be named.
  EXPECT_EQ(where(joined[0], 1, 1, 1, false), "macro expansion");
  // The same run written out in the file.
  EXPECT_EQ(where(joined[1], 2, 2, 2), "3:7 3:7 3:7");
}

TEST_F(LiteralLocations, OnlyInTheSourceCharacterSet) {
  lex("\"abc\";");
  ASSERT_EQ(literals.size(), 1u);
  EXPECT_EQ(where(literals[0], 1, 1, 1), "1:3 1:3 1:3");
  cpp_engine_get_options(engine)->narrow_charset = "ISO-8859-1";
  cpp_init_converters(engine);
  EXPECT_EQ(where(literals[0], 1, 1, 1),
            "execution character set != source character set");
  cpp_engine_get_options(engine)->track_macro_expansion = 1;
  EXPECT_EQ(where(literals[0], 1, 1, 1), "track_macro_expansion != 2");
}

}  // namespace
