// The preprocessor's other text modes through the installed driver:
// traditional preprocessing (-traditional-cpp) and directives-only
// scanning (-fdirectives-only) write the engine's text with vexcomp's line
// markers, and compiles with them build programs that run; and where
// -ftrack-macro-expansion= places messages inside expansions.
#include "common/run_program.h"
#include "vexcomp/staged_driver.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexcomp_test::run_target;
using vexcomp_test::run_vexel;
using vexcomp_test::stage;
using vexcomp_test::vexel;

class TextModes : public ::testing::Test {
 protected:
  void SetUp() override { testkit::write_file(dir / "h.h", "int in_h;\n"); }

  testkit::RunResult vx(std::vector<std::string> args) {
    return run_vexel(dir.path(), std::move(args));
  }

  testkit::RunResult run_target(const std::string &program) {
    return vexcomp_test::run_target(dir / program);
  }

  testkit::TempDir dir;
};

// Traditional mode: a parameter is replaced inside a string literal, a
// comment pastes two names, an argument over two lines stays on the line
// of the call and the lines after it keep their places; comments become a
// blank, or stay with -C.
TEST_F(TextModes, TraditionalText) {
  testkit::write_file(dir / "t.c",
                      "#define STR(x) \"x is x\"\n"
                      "#define GLUE(a, b) a/**/b\n"
                      "#define F(x) [x]\n"
                      "  char *s = STR(hello);\n"
                      "int GLUE(foo,bar) = 1;\n"
                      "int y = F(1\n"
                      "  + 2);\n"
                      "#include \"h.h\"\n"
                      "int z; /* gone */\n");
  auto r = vx({"-E", "-traditional-cpp", "t.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "# 1 \"t.c\"\n"
            "\n\n\n"
            "  char *s = \"hello is hello\";\n"
            "int foobar = 1;\n"
            "int y = [1   + 2];\n"
            "# 1 \"h.h\" 1\n"
            "int in_h;\n"
            "# 9 \"t.c\" 2\n"
            "int z; \n");
  r = vx({"-E", "-traditional-cpp", "-C", "-P", "t.c", "-o", "t.i"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::read_file(dir / "t.i"),
            "  char *s = \"hello is hello\";\n"
            "int foobar = 1;\n"
            "int y = [1   + 2];\n"
            "int in_h;\n"
            "int z; /* gone */\n");
  // The engine's messages keep their lines.
  testkit::write_file(dir / "bad.c", "#define F(x) x\n\nint a = F(1, 2);\n");
  r = vx({"-E", "-traditional-cpp", "-fdiagnostics-plain-output", "bad.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.c:3: error: macro \"F\" passed 2 arguments, but "
                       "takes just 1"),
            std::string::npos)
      << r.err;
}

// A traditional compile: the driver has vexcomp write the traditional text
// first and compiles that; __STDC__ is not defined, stringizing by
// substitution inside the format works, and the program runs.
TEST_F(TextModes, TraditionalCompileRuns) {
  testkit::write_file(dir / "p.c",
                      "#include <stdio.h>\n"
                      "#define SHOW(v) printf(\"v = %d\\n\", v)\n"
                      "#define GLUE(a, b) a/**/b\n"
                      "#define TWICE(x) ((x) +\\\n (x))\n"
                      "int GLUE(ans,wer) = 21;\n"
                      "int main()\n"
                      "{\n"
                      "#ifdef __STDC__\n"
                      "  return 1;\n"
                      "#else\n"
                      "  SHOW(TWICE(answer));\n"
                      "  return 0;\n"
                      "#endif\n"
                      "}\n");
  auto r = vx({"-traditional-cpp", "p.c", "-o", "p"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto run = run_target("p");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "TWICE(answer) = 42\n");
}

// Directives-only: directives run (the include, #if, #define and #undef
// lines are gone), everything else is copied as written, macros
// unexpanded, comments and a "#" inside a literal included.  A compile
// with the option still expands the macros (clang reads only expanded
// text).
TEST_F(TextModes, DirectivesOnly) {
  testkit::write_file(dir / "d.c",
                      "#include \"h.h\"\n"
                      "#define N 6\n"
                      "#define MUL(a, b) ((a) * (b))\n"
                      "/* a comment with #if in it */\n"
                      "#if N > 5\n"
                      "int big = MUL(N, 7); // kept\n"
                      "#else\n"
                      "int small;\n"
                      "#endif\n"
                      "const char *s = \"#define not\";\n"
                      "#undef N\n"
                      "int n = N;\n");
  auto r = vx({"-E", "-fdirectives-only", "d.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "# 1 \"d.c\"\n"
            "# 1 \"h.h\" 1\n"
            "int in_h;\n"
            "# 2 \"d.c\" 2\n"
            "\n\n"
            "/* a comment with #if in it */\n"
            "\n"
            "int big = MUL(N, 7); // kept\n"
            "\n\n\n"
            "const char *s = \"#define not\";\n"
            "\n"
            "int n = N;\n");
  r = vx({"-E", "-fdirectives-only", "-P", "d.c"});
  EXPECT_EQ(r.out,
            "int in_h;\n"
            "/* a comment with #if in it */\n"
            "int big = MUL(N, 7); // kept\n"
            "const char *s = \"#define not\";\n"
            "int n = N;\n");

  testkit::write_file(dir / "m.c",
                      "#include <stdio.h>\n"
                      "#define MUL(a, b) ((a) * (b))\n"
                      "int main(void) { printf(\"%d\\n\", MUL(6, 7)); "
                      "return 0; }\n");
  r = vx({"-fdirectives-only", "m.c", "-o", "m"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto run = run_target("m");
  EXPECT_EQ(run.out, "42\n");
}

// -ftrack-macro-expansion= reaches the engine: at the default level (2)
// and at 1 a failed paste is reported at its operand's spelling, at 0 (or
// -fno-track-macro-expansion) at the macro's invocation; the last word
// counts, and an empty level is the full tracking.
TEST_F(TextModes, MacroTrackingLevel) {
  testkit::write_file(dir / "p.c",
                      "#define cat(a, b) a ## b\nint x = cat(+, -);\n");
  const std::string at_spelling = "p.c:2:13: error: pasting";
  const std::string at_invocation = "p.c:2:9: error: pasting";
  const struct {
    std::vector<std::string> words;
    std::string place;
  } cases[] = {
      {{}, at_spelling},
      {{"-ftrack-macro-expansion=2"}, at_spelling},
      {{"-ftrack-macro-expansion=1"}, at_spelling},
      {{"-ftrack-macro-expansion=0"}, at_invocation},
      {{"-fno-track-macro-expansion"}, at_invocation},
      {{"-ftrack-macro-expansion=0", "-ftrack-macro-expansion"}, at_spelling},
      {{"-ftrack-macro-expansion", "-ftrack-macro-expansion=0"},
       at_invocation},
      // An empty level is the full tracking.
      {{"-ftrack-macro-expansion=0", "-ftrack-macro-expansion="}, at_spelling},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-E", "-fdiagnostics-plain-output",
                                     "p.c"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = vx(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.place, 0), 0u)
        << testing::PrintToString(c.words) << "\n"
        << r.err;
  }
}

}  // namespace
