// Virtual locations of macro-expanded tokens, run through the
// preprocessor's test client: "-locations" prints, per token, where its
// location resolves (expansion point, spelling, place in the definition)
// and the macros whose expansions hold it, innermost first.  Also the
// deferred pragmas met among macro arguments.
#include "harness_cases.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
