// Directives-only scanning, run through the test client: with
// "-fdirectives-only" it prints every run of text the scanner hands over
// ("@print N: TEXT", N the newlines in it), the line where copying resumes
// ("@location LINE"), the tokens of module control lines ("@token ...")
// and the directives' effects ("# LINE ..."); diagnostics byte for byte.
#include "harness_cases.h"

#include <gtest/gtest.h>

#include <string>

using cpptest::Case;
using cpptest::check;

namespace {

// Runs small sources through the test client in directives-only mode and compares the complete
// sequence of text runs, directive effects, tokens and diagnostics. The main difficulty covered is
// telling a '#' that begins a directive from one inside a comment, literal or continued line. Most
// tests hand check tables of description, options, input, expected output and expected
// diagnostics. The open raw string and the included file start the client themselves, because the
// first compares just part of the output and the second needs real files.
const std::vector<std::string> D = {"-fdirectives-only"};

// Appends to a copy of D, so the shared base options stay unchanged between cases.
std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> o = D;
  o.insert(o.end(), more.begin(), more.end());
  return o;
}

TEST(CppDirectivesOnly, DirectivesAndRuns) {
  check({
      {"directives run, text is copied unexpanded", D,
       "#define X 1\na X\n#undef X\nb\n",
       "# 1 define X\n@location 2\n@print 1: a X\n# 3 undef X\n"
       "@location 4\n@print 1: b\n",
       ""},
      {"a '#' inside a line, a comment or a literal is text", D,
       "a # b\n\"#x\" '#' /* \n#no */ c\n// x \\\n#no\nd\n",
       "@print 6: a # b\n\"#x\" '#' /* \n#no */ c\n// x \\\n#no\nd\n", ""},
      {"a '#' after blanks runs an indented directive", with({"-Wtraditional"}),
       "  #define X 1\nX\n",
       "@print 0:   \n# 1 define X\n@location 2\n@print 1: X\n",
       "t.c:1:4: warning: traditional C ignores #define with the # "
       "indented\n"},
      {"skipped groups hand over no text", D,
       "#if 0\nhidden\n#define H\n#else\nshown\n#endif\n",
       "@location 5\n@print 1: shown\n", ""},
      {"an escaped newline continues a line, also at its start", D,
       "a \\\n#b\n\\\n#c\n", "@print 3: a \\\n#b\n\\\n",
       "t.c:4:2: error: invalid preprocessing directive #c\n"},
      {"a last line without a newline is handed over with the sentinel", D,
       "#define A\nend", "# 1 define A\n@location 2\n@print 1: end\n", ""},
      {"a '#' that ends the text is a null directive", D, "a\n#",
       "@print 1: a\n", ""},
      {"__COUNTER__ in a directive is an error", with({"-standard-macros"}),
       "#if __COUNTER__ == 0\nz\n#endif\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n@location 2\n@print 1: z\n",
       "t.c:1:5: error: __COUNTER__ expanded inside directive with "
       "-fdirectives-only\n"},
  });
}

// Misreading a quote shows up as a directive lost or wrongly run. With digit separators, 1'000 is
// a number and the next line is scanned normally; without them, the quote opens a literal that
// runs to the one after #no, hiding that line. In xR"(" the R belongs to an identifier, so an
// ordinary string closes on the same line; read as a raw string it would swallow the #define.
TEST(CppDirectivesOnly, LiteralsAndNumbers) {
  // Needed for both digit separators and raw strings; the cases using D alone check behaviour
  // without the separators.
  const std::vector<std::string> cxx = with({"-std=c++17"});
  check({
      {"a digit separator is no literal; a raw string spans lines", cxx,
       "x = 1'000;\n#define A\ny = u8R\"d(\n#no\n)d\";\n",
       "@print 1: x = 1'000;\n# 2 define A\n@location 3\n"
       "@print 3: y = u8R\"d(\n#no\n)d\";\n",
       ""},
      {"without digit separators the quote opens a literal", D,
       "x = 1'000;\n#no'\n#define A\n",
       "@print 2: x = 1'000;\n#no'\n# 3 define A\n", ""},
      {"the backward look steps over escaped newlines (CR LF, lone CR)", cxx,
       "a = 1\\\r\n'000;\nb = 2\\\r'000;\n#define Z\n",
       "@print 4: a = 1\\\r\n'000;\nb = 2\\\r'000;\n# 5 define Z\n", ""},
      {"an identifier before R makes no raw string", cxx,
       "xR\"(\"\n#define A\n", "@print 1: xR\"(\"\n# 2 define A\n", ""},
      {"a literal suffix is no raw prefix", cxx, "\"a\"R\"(\"\n#define A\n",
       "@print 1: \"a\"R\"(\"\n# 2 define A\n", ""},
      {"unterminated comments and literals", D, "a /* open\n#no\n",
       "@print 2: a /* open\n#no\n", "t.c:1:3: error: unterminated comment\n"},
      {"an unterminated literal", D, "b \"open\n#no\n",
       "@print 2: b \"open\n#no\n", "t.c:1:3: error: unterminated literal\n"},
      {"raw string delimiters that are too long or hold a bad character", cxx,
       "R\"0123456789abcdefg(x)0123456789abcdefg\"\nR\"a\\b(x)a\\b\"\n"
       "#define A\n",
       "@print 2: R\"0123456789abcdefg(x)0123456789abcdefg\"\n"
       "R\"a\\b(x)a\\b\"\n# 3 define A\n",
       "t.c:1:2: error: raw string delimiter longer than 16 characters\n"
       "t.c:2:2: error: invalid character '\\' in raw string delimiter\n"},
  });
}

TEST(CppDirectivesOnly, ModuleLines) {
  check({
      {"module control lines are handed over as tokens",
       with({"-std=c++20", "-fmodules"}),
       "import <foo.h>;\nimport <=x;\n  export module m;\nmodule;\n"
       "important\n",
       "@token NAME import \n@token HEADER_NAME <foo.h>\n@token ; ;\n"
       "@token PRAGMA_EOL\n@location 2\n@print 1: import <=x;\n"
       "@token NAME export \n@token NAME module \n@token NAME m\n"
       "@token ; ;\n@token PRAGMA_EOL\n@location 4\n@token NAME module \n"
       "@token ; ;\n@token PRAGMA_EOL\n@location 5\n@print 1: important\n",
       ""},
      {"a raw string or an operator word after the keyword is text",
       with({"-std=c++20", "-fmodules"}),
       "import R\"x(a)x\";\nmodule and;\nimport and_eq;\n",
       "@print 3: import R\"x(a)x\";\nmodule and;\nimport and_eq;\n", ""},
      {"a line the lexer takes for no module line stays text",
       with({"-std=c++20", "-fmodules"}), "import \"x\n#define A\n",
       "@print 2: import \"x\n#define A\n",
       "t.c:1:8: warning: missing terminating \" character\n"
       "t.c:1:8: error: unterminated literal\n"},
      {"a function-like macro's name last on the line, at the end of the "
       "input too: the name, then the line's end",
       with({"-std=c++20", "-fmodules"}),
       "#define X(a) a\nimport V/X\nimport X\nint x;\nimport X",
       "# 1 define X\n@location 2\n@token NAME import \n@token NAME V\n"
       "@token / /\n@token NAME X\n@token PRAGMA_EOL\n@location 3\n"
       "@token NAME import \n@token NAME X\n@token PRAGMA_EOL\n@location 4\n"
       "@print 1: int x;\n@token NAME import \n@token NAME X\n"
       "@token PRAGMA_EOL\n",
       ""},
      {"without module directives they are text", with({"-std=c++20"}),
       "import <foo.h>;\n", "@print 1: import <foo.h>;\n", ""},
  });
}

// A raw string left open in a module control line runs to the end of the
// input: the line ends there instead of being read for ever.
TEST(CppDirectivesOnly, ModuleLineOpenAtTheEnd) {
  testkit::RunResult r = cpptest::run_harness(with({"-std=c++20", "-fmodules"}),
                                              "import \"a.h\" R\"x(\nmore\n");
  ASSERT_TRUE(r.exited);
  // A search limited to position 0 tests for a prefix. What is printed between this prefix and the
  // final EOF token is left open.
  EXPECT_EQ(r.out.rfind("@token NAME import \n@token STRING \"a.h\"\n", 0), 0u)
      << r.out;
  // Keeps the subtraction below from wrapping around; 11 is the length of "@token EOF" and its
  // newline.
  ASSERT_GE(r.out.size(), 11u);
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "@token EOF\n");
  EXPECT_EQ(r.err, "t.c:2: error: unterminated raw string\n");
}

TEST(CppDirectivesOnly, IncludedFiles) {
  testkit::TempDir dir;
  testkit::write_file(dir / "h.h", "inner\n#define I\n");
  testkit::write_file(dir / "t.c", "#include \"h.h\"\nafter\n");
  testkit::RunOptions run;
  // Keeps the diagnostics in their untranslated form.
  run.env["LC_ALL"] = "C";
  // The client runs inside the directory so that the names in its output are the bare h.h and t.c,
  // not temporary paths.
  run.cwd = dir.path();
  testkit::RunResult r = testkit::run_program(
      {CPP_LEX_HARNESS, "-follow", "-fdirectives-only", "t.c"}, run);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, "# 1 include \"h.h\"\n# file h.h line 1 sysp 0 reason 0\n"
                   "@location 1\n@print 1: inner\n# 2 define I\n"
                   "# file t.c line 2 sysp 0 reason 1\n@print 1: after\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
