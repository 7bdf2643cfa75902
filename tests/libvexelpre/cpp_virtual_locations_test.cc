// Virtual locations of macro-expanded tokens, run through the
// preprocessor's test client: "-locations" prints, per token, where its
// location resolves (expansion point, spelling, place in the definition)
// and the macros whose expansions hold it, innermost first.  Also the
// deferred pragmas met among macro arguments.
#include "harness_cases.h"
#include "libvexelpre/cpp-engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using cpptest::Case;
using cpptest::check;

namespace {

const char nested[] = "#define ONE 1\n"
                      "#define f(x) (x + ONE)\n"
                      "#define g(y) f(y) * 2\n"
                      "  g(a b)\n";

const char nested_defines[] = "# 1 define ONE\n# 2 define f\n# 3 define g\n";

TEST(CppVirtualLocations, TrackingLevels) {
  check({
      {"level 2: every token its own location",
       {"-locations"},
       nested,
       std::string(nested_defines) +
           "( exp 4:3 spell 2:14 def 2:14 in f g\n"
           "a exp 4:3 spell 4:5 def 2:15 in f g\n"
           "b exp 4:3 spell 4:7 def 2:15 in f g\n"
           "+ exp 4:3 spell 2:17 def 2:17 in f g\n"
           "1 exp 4:3 spell 1:13 def 1:13 in ONE f g\n"
           ") exp 4:3 spell 2:22 def 2:22 in f g\n"
           "* exp 4:3 spell 3:19 def 3:19 in g\n"
           "2 exp 4:3 spell 3:21 def 3:21 in g\n"
           "EOF exp 5:0 spell 5:0 def 5:0\n",
       ""},
      {"level 1: an argument's tokens share one location",
       {"-locations", "-ftrack-macro-expansion=1"},
       nested,
       std::string(nested_defines) +
           "( exp 4:3 spell 2:14 def 2:14 in f g\n"
           "a exp 4:3 spell 4:5 def 2:15 in f g\n"
           "b exp 4:3 spell 4:5 def 2:15 in f g\n"
           "+ exp 4:3 spell 2:17 def 2:17 in f g\n"
           "1 exp 4:3 spell 1:13 def 1:13 in ONE f g\n"
           ") exp 4:3 spell 2:22 def 2:22 in f g\n"
           "* exp 4:3 spell 3:19 def 3:19 in g\n"
           "2 exp 4:3 spell 3:21 def 3:21 in g\n"
           "EOF exp 5:0 spell 5:0 def 5:0\n",
       ""},
      {"level 0: every token at the invocation",
       {"-locations", "-ftrack-macro-expansion=0"},
       nested,
       std::string(nested_defines) + "( exp 4:3 spell 4:3 def 4:3\n"
                                     "a exp 4:3 spell 4:3 def 4:3\n"
                                     "b exp 4:3 spell 4:3 def 4:3\n"
                                     "+ exp 4:3 spell 4:3 def 4:3\n"
                                     "1 exp 4:3 spell 4:3 def 4:3\n"
                                     ") exp 4:3 spell 4:3 def 4:3\n"
                                     "* exp 4:3 spell 4:3 def 4:3\n"
                                     "2 exp 4:3 spell 4:3 def 4:3\n"
                                     "EOF exp 5:0 spell 5:0 def 5:0\n",
       ""},
  });
}

TEST(CppVirtualLocations, MadeTokens) {
  check({
      {"__VA_OPT__, a string of __VA_OPT__ and a pasted token",
       {"-locations"},
       "#define P(a, ...) a __VA_OPT__(+ __VA_ARGS__)\n"
       "#define S(...) #__VA_OPT__(x y)\n"
       "#define J(a, b) a ## b\n"
       "P(1, 2) S(1) J(x, y)\n",
       "# 1 define P\n# 2 define S\n# 3 define J\n"
       "1 exp 4:1 spell 4:3 def 1:19 in P\n"
       "+ exp 4:1 spell 1:32 def 1:32 in P\n"
       "2 exp 4:1 spell 4:6 def 1:34 in P\n"
       "\"x y\" exp 4:9 spell 2:16 def 2:16 in S\n"
       "xy exp 4:14 spell 4:16 def 3:17 in J\n"
       "EOF exp 5:0 spell 5:0 def 5:0\n",
       ""},
      {"a built-in inside an expansion has a map of its own",
       {"-locations", "-standard-macros"},
       "#define L __LINE__\n#define s(x) #x\n\nL s(a  b)\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n# 1 define L\n# 2 define s\n"
       "4 exp 4:1 spell 0:0 def 0:0 in __LINE__ L\n"
       "\"a b\" exp 4:3 spell 2:14 def 2:14 in s\n"
       "EOF exp 5:0 spell 5:0 def 5:0\n",
       ""},
  });
}

TEST(CppVirtualLocations, BuiltinLineInArguments) {
  // With tracking, __LINE__ in an argument gives the line it was written
  // on; without, the line of the invocation.
  const char source[] = "#define f(x) x __LINE__\nf(\n__LINE__\n)\n";
  check({
      {"tracked",
       {"-E", "-standard-macros", "-ftrack-macro-expansion=2"},
       source,
       "\n3 2\n",
       ""},
      {"per parameter",
       {"-E", "-standard-macros", "-ftrack-macro-expansion=1"},
       source,
       "\n3 2\n",
       ""},
      {"untracked",
       {"-E", "-standard-macros", "-ftrack-macro-expansion=0"},
       source,
       "\n2 2\n",
       ""},
  });
}

TEST(CppVirtualLocations, DiagnosticsInsideExpansions) {
  // A failed paste is reported where its left operand was spelled; without
  // tracking only the invocation is known.
  const char source[] =
      "#define cat(a,b) a##b\n#define g(x) cat(x,-)\n  g(+) cat(,)\n";
  check({
      {"tracked",
       {"-E"},
       source,
       "\n\n+-\n",
       "t.c:3:5: error: pasting \"+\" and \"-\" does not give a valid "
       "preprocessing token\n"},
      {"untracked",
       {"-E", "-standard-macros", "-ftrack-macro-expansion=0"},
       source,
       "\n\n+-\n",
       "t.c:3:3: error: pasting \"+\" and \"-\" does not give a valid "
       "preprocessing token\n"},
  });
}

TEST(CppVirtualLocations, ExpandedTextIsTheSameAtEveryLevel) {
  // The C standard's rescanning example: the text must not depend on the
  // tracking level, only the locations do.
  const char source[] =
      "#define x 3\n#define f(a) f(x * (a))\n#undef x\n#define x 2\n"
      "#define g f\n#define z z[0]\n#define h g(~\n#define m(a) a(w)\n"
      "#define w 0,1\n#define t(a) a\n#define p() int\n#define q(x) x\n"
      "#define r(x,y) x ## y\n#define str(x) # x\n"
      "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\n"
      "g(x+(3,4)-w) | h 5) & m\n(f)^m(m);\n"
      "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\n"
      "char c[2][6] = { str(hello), str() };\n";
  const char text[] =
      "\n# 15 \"t.c\"\n"
      "f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);\n"
      "f(2 * (2 +(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))\n^m(0,1);\n"
      "int i[] = { 1, 23, 4, 5, };\n"
      "char c[2][6] = { \"hello\", \"\" };\n";
  for (const char *level : {"0", "1", "2", "3"})
    check({{level,
            {"-E", std::string("-ftrack-macro-expansion=") + level},
            source,
            text,
            ""}});
}

TEST(CppVirtualLocations, DeferredPragmasInArguments) {
  // The pragma's line comes out whole before the expansion; the argument
  // goes on after it.
  check({
      {"one pragma",
       {"-deferred=omp"},
       "#define F(x) [x]\nF(1\n#pragma omp go\n2)\n",
       "# 1 define F\n"
       "3:9 PRAGMA 1 WS\n3:13 NAME go WS\n3:15 PRAGMA_EOL\n"
       "0:0 PADDING\n2:1 PADDING\n0:0 PADDING\n"
       "1:14 OP [\n1:15 PADDING\n2:3 NUMBER 1\n4:1 NUMBER 2 WS BOL\n"
       "0:0 PADDING\n1:16 OP ]\n0:0 PADDING\n5:0 EOF BOL\n",
       ""},
      {"two pragmas keep their order",
       {"-deferred=omp", "-E"},
       "#define F(x, y) [x|y]\nF(1,\n#pragma omp a\n#pragma omp b\n2)\n",
       "\n\n a\n b[1|2]\n",
       ""},
  });
}

// Through the library: the locations a client reads resolve through the
// line table, compare in token order within one expansion, and the
// expansions are counted in the line table's statistics.
TEST(CppVirtualLocations, LineTableQueries) {
  static line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  cpp_apply_post_options(engine);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "t.c", 1);
  linemap_start_line(&set, 1, 80);
  std::string text = "#define two(a) a a\n#define p +\ntwo(x) p\n";
  push_input_buffer(engine, reinterpret_cast<unsigned char *>(&text[0]),
                    text.size() - 1, false);
  line_map_set_stats before;
  linemap_collect_statistics(&set, &before);
  std::vector<location_t> locs;
  std::vector<std::string> names;
  for (;;) {
    location_t loc;
    const preprocessing_token *t = cpp_next_token_with_location(engine, &loc);
    if (t->kind == CPP_EOF)
      break;
    if (t->kind == CPP_PADDING)
      continue;
    locs.push_back(loc);
    names.push_back(t->kind == CPP_NAME ? reinterpret_cast<const char *>(
                                              t->val.ident.node->spelling)
                                        : "+");
  }
  ASSERT_EQ(names, (std::vector<std::string>{"x", "x", "+"}));
  for (location_t loc : locs)
    EXPECT_TRUE(linemap_from_macro_expansion(&set, loc));
  // The two x share a spelling but not a virtual location, and compare by
  // their order in the expansion.
  EXPECT_NE(locs[0], locs[1]);
  EXPECT_EQ(linemap_resolve_location(&set, locs[0], LRK_SPELLING_LOCATION,
                                     nullptr),
            linemap_resolve_location(&set, locs[1], LRK_SPELLING_LOCATION,
                                     nullptr));
  EXPECT_GT(linemap_compare_locations(&set, locs[0], locs[1]), 0);
  EXPECT_LT(linemap_compare_locations(&set, locs[1], locs[0]), 0);
  // x came from an argument, + from a definition.
  EXPECT_FALSE(linemap_from_macro_definition(&set, locs[0]));
  EXPECT_TRUE(linemap_from_macro_definition(&set, locs[2]));
  const ordinary_line_map *map = nullptr;
  location_t point = linemap_resolve_location(
      &set, locs[2], LRK_MACRO_EXPANSION_POINT, &map);
  expanded_location x = linemap_expand_location(&set, map, point);
  EXPECT_EQ(x.line, 3);
  EXPECT_EQ(x.column, 8);
  line_map_set_stats after;
  linemap_collect_statistics(&set, &after);
  EXPECT_EQ(after.num_macro_maps_used, 2);
  EXPECT_EQ(after.num_expanded_macros - before.num_expanded_macros, 2);
  // Tokens handed out by the expansions, padding included: x, x and the
  // padding around each, then +.
  EXPECT_EQ(after.num_macro_tokens - before.num_macro_tokens, 6);
  cpp_destroy_engine(engine);
  free(set.info_ordinary.maps);
  for (unsigned i = 0; i < set.info_macro.used; i++)
    free(set.info_macro.maps[i].macro_locations);
  free(set.info_macro.maps);
  free(set.location_adhoc_data_map.data);
}

}  // namespace
