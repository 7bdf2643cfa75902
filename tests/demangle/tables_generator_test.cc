// The generator of the demangler's tables refuses a definition file that
// breaks what the parser relies on (row counts, the a-z order of built-in
// rows, the sorted operator codes), so such a table never reaches the build.
#include <string>

#include <gtest/gtest.h>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

// Runs the table generator on a definition text and judges it by its exit status, its error text
// and the file it writes. Each call of generate works in its own temporary directory, so output
// found afterwards comes from that run. One test feeds the real definitions unchanged; the other
// makes small edits to copies of them and expects each to be refused.
struct Result {
  int status;
  std::string err;
  std::string out;
};

Result generate(const std::string &definitions) {
  testkit::TempDir dir;
  testkit::write_file(dir / "tables.def", definitions);
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  auto r = testkit::run_program({PYTHON3, TABLES_GEN, dir / "tables.def", dir / "out.inc"},
                                options);
  // A run ended by a signal becomes -1, so it cannot pass for success. The output text stays empty
  // when no file was written, which the refusal test relies on.
  Result res{r.exited ? r.status : -1, r.err, ""};
  if (testkit::file_exists(dir / "out.inc")) res.out = testkit::read_file(dir / "out.inc");
  return res;
}

std::string real_definitions() { return testkit::read_file(TABLES_DEF); }

std::string replace_once(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  // A pattern that no longer occurs would leave the definitions intact, and the case would then
  // test nothing; the check names the stale pattern.
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DemangleTables, TheRealDefinitionsGenerate) {
  Result r = generate(real_definitions());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("demangle_builtin_types[36]"));
  EXPECT_NE(std::string::npos, r.out.find("demangle_operators[72]"));
  EXPECT_NE(std::string::npos, r.out.find("demangle_std_abbreviations[7]"));
  // Texts keep their trailing blanks and quotes.
  EXPECT_NE(std::string::npos, r.out.find("    \"operator\\\"\\\" \" \"\\0\"  // "));
  // The 11 is the length of the text with its trailing blank: 8 for the word, 2 quotes, 1 blank.
  // In the same way "alignof " gives the 8 below.
  EXPECT_NE(std::string::npos, r.out.find(", 11, 1},  // li\n"));
  EXPECT_NE(std::string::npos, r.out.find("\"alignof \" \"\\0\"  // "));
  EXPECT_NE(std::string::npos, r.out.find(", 8, 1},  // at\n"));
}

TEST(DemangleTables, BrokenDefinitionsFailTheBuild) {
  const std::string base = real_definitions();
  // The edits that replace text keep the number of rows, so the row-count check does not hide the
  // one under test: "zz" in the place of "aN" still leaves 72 operators but breaks their order.
  struct Case {
    std::string definitions;
    const char *message;
  } cases[] = {
      {replace_once(base, "operator \"aS\" \"=\" 2\n", ""), "expected 72 operator rows"},
      {replace_once(replace_once(base, "operator \"aN\"", "operator \"TMP\""),
                    "operator \"aS\"", "operator \"aN\""),
       "two-character CODE"},
      {replace_once(base, "operator \"aN\" \"&=\" 2", "operator \"zz\" \"&=\" 2"),
       "out of order"},
      {replace_once(base, "builtin \"b\" \"bool\"", "builtin \"B\" \"bool\""),
       "must have the code 'b'"},
      {replace_once(base, "builtin \"z\" \"...\" \"...\" 0\n", ""), "expected 36 built-in rows"},
      {replace_once(base, "abbrev \"d\"", "abbrev \"a\""), "abbreviation letters repeat"},
      {replace_once(base, "builtin \"i\" \"int\" \"int\" 1", "builtin \"i\" \"int\" \"int\" 12"),
       "CLASS (0-9)"},
      {base + "bogus \"x\"\n", "unknown record"},
  };
  for (const Case &c : cases) {
    Result r = generate(c.definitions);
    EXPECT_NE(0, r.status) << c.message;
    // A non-zero status alone could come from an unrelated error, so the message must match too.
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << "want '" << c.message << "' in:\n"
                                                      << r.err;
    EXPECT_EQ("", r.out) << c.message;
  }
}

}  // namespace
