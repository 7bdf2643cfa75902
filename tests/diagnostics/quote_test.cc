// Source quoting, include chains, parseable fix-its and columns of the
// diagnostics, seen through a client that builds line maps over real files.
// Each expected text is laid out by hand from the quoting rules.
#include "common/run_program.h"
#include "json/sarif_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program named by QUOTE_CLIENT on small source files and compares what it writes to
// standard error with text built by hand. SetUp writes the files into a fresh directory, run
// starts the client there with settings, a "--" and the words that describe the diagnostics, and
// TearDown removes the directory. The plain layouts sit in one table that LayoutTable walks; later
// tests cover edits, colours, include chains and machine-readable formats. Positions in the words
// are byte columns, while printed columns are display columns unless a setting says otherwise, so
// the two differ after tabs and multibyte characters.
std::string repeat(char c, int n) { return std::string((size_t)n, c); }

class QuoteTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quote-test-XXXXXX";
    // A failure has to end SetUp here, because put would otherwise build paths such as /a.c from
    // an empty dir.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    put("a.c", "int main(void) {\n  return foo(1, 2);\n}\n");
    put("t.c", "\tx = 1;\ns = \"\xE6\x97\xA5\xE6\x9C\xAC\" + y;\n"
               "e\xCC\x81x\n");
    put("g.c", "int x = 1\nint y = bar;\nint z;\n");
    put("e.c", "a\x01" "b\xC3\xA9" "c\na\xFF" "b\n");
    std::string f;
    for (int i = 1; i <= 12; ++i)
      f += "line " + std::to_string(i) + "\n";
    put("f.c", f);
    // Thirty groups of ten make column n show the digit (n - 1) % 10, so a shifted quote reveals
    // where it was cut.
    std::string digits;
    for (int i = 0; i < 30; ++i)
      digits += "0123456789";
    put("long.c", digits + "\n");
  }
  void TearDown() override {
    testkit::run_program({"rm", "-rf", dir});
  }
  void put(const std::string &name, const std::string &text) {
    testkit::write_file(dir + "/" + name, text);
  }
  testkit::RunResult run(const std::vector<std::string> &settings,
                         const std::vector<std::string> &words,
                         std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {QUOTE_CLIENT};
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.push_back("--");
    argv.insert(argv.end(), words.begin(), words.end());
    testkit::RunOptions options;
    options.cwd = dir;
    options.env = env;
    // Set after the caller's variables are copied, so the UTF-8 locale holds whatever env
    // contains.
    options.env["LC_ALL"] = "C.UTF-8";
    return testkit::run_program(argv, options);
  }
  std::string dir;
};

struct QuoteCase {
  const char *name;
  std::vector<std::string> settings;
  std::vector<std::string> words;
  std::string expected;
};

// Quoted lines start with one blank, so without line numbers column n of the source lands on
// output column n + 1: a caret for column 10 is a blank, nine more blanks and the caret. An
// inserted line has a plus sign in place of that blank. With a gap between quoted lines the number
// field widens to three characters, and a margin of 6 pads the number 7 to five characters plus a
// blank.
TEST_F(QuoteTest, LayoutTable) {
  const std::string sp9 = repeat(' ', 9);
  // Labels share a row when they fit: ret covers columns 3 to 5, well before the one at 17. The
  // text "first", starting at 13, would cover 13 to 17 and run into the label at 17, so it drops
  // to a row of its own. Two insertions at 10 and 11 have the source character f between them, so
  // they join as xy, f and z. A width of 21 leaves 20 columns after the leading blank, which is
  // where the ruler ends.
  const std::vector<QuoteCase> cases = {
      {"caret under the column",
       {"caret", "column"},
       {"error", "a.c:2:10", "bad"},
       "a.c:2:10: error: bad\n"
       "   return foo(1, 2);\n"
       " " + sp9 + "^\n"},
      {"caret off prints no quote",
       {"column"},
       {"error", "a.c:2:10", "bad"},
       "a.c:2:10: error: bad\n"},
      {"range under the call",
       {"caret"},
       {"error", "a.c:2:10", "bad", "span", "a.c:2:10-2:18"},
       "a.c:2: error: bad\n"
       "   return foo(1, 2);\n"
       " " + sp9 + "^" + repeat('~', 8) + "\n"},
      {"two labelled ranges on one line collide",
       {"caret", "labels"},
       {"error", "a.c:2:13", "bad", "label", "first", "range", "a.c:2:17-2:17",
        "label", "second"},
       "a.c:2: error: bad\n"
       "   return foo(1, 2);\n"
       " " + repeat(' ', 12) + "^   ~\n"
       " " + repeat(' ', 12) + "|   |\n"
       " " + repeat(' ', 12) + "|   second\n"
       " " + repeat(' ', 12) + "first\n"},
      {"labels that do not collide share a line",
       {"caret", "labels"},
       {"error", "a.c:2:3", "bad", "label", "ret", "range", "a.c:2:17-2:17",
        "label", "two"},
       "a.c:2: error: bad\n"
       "   return foo(1, 2);\n"
       "   ^" + repeat(' ', 13) + "~\n"
       "   |" + repeat(' ', 13) + "|\n"
       "   ret" + repeat(' ', 11) + "two\n"},
      {"a tab expands to the next tab stop",
       {"caret", "column"},
       {"error", "t.c:1:2", "tab"},
       "t.c:1:9: error: tab\n"
       " " + repeat(' ', 8) + "x = 1;\n"
       " " + repeat(' ', 8) + "^\n"},
      {"a tab with byte columns and origin 0",
       {"column", "byte-columns"},
       {"error", "t.c:1:2", "tab"},
       "t.c:1:2: error: tab\n"},
      {"origin 0 counts display columns from 0",
       {"column", "origin0"},
       {"error", "t.c:1:2", "tab"},
       "t.c:1:8: error: tab\n"},
      {"wide characters take two columns",
       {"caret", "column"},
       {"error", "t.c:2:16", "wide", "range", "t.c:2:6-2:11"},
       "t.c:2:14: error: wide\n"
       " s = \"\xE6\x97\xA5\xE6\x9C\xAC\" + y;\n"
       "      ~~~~    ^\n"},
      {"a combining mark takes none",
       {"caret", "column"},
       {"error", "t.c:3:4", "mark"},
       "t.c:3:2: error: mark\n"
       " e\xCC\x81x\n"
       "  ^\n"},
      {"lines far apart get a heading",
       {"caret", "column"},
       {"error", "f.c:2:1", "far", "range", "f.c:9:1-9:3"},
       "f.c:2:1: error: far\n"
       " line 2\n"
       " ^\n"
       "f.c:9:1:\n"
       " line 9\n"
       " ~~~\n"},
      {"lines far apart with line numbers get a gap",
       {"caret", "line-numbers"},
       {"error", "f.c:2:1", "far", "range", "f.c:9:1-9:3"},
       "f.c:2: error: far\n"
       "  2 | line 2\n"
       "    | ^\n"
       "....\n"
       "  9 | line 9\n"
       "    | ~~~\n"},
      {"one missing line is printed with line numbers",
       {"caret", "line-numbers"},
       {"error", "f.c:7:1", "near", "range", "f.c:9:1-9:3"},
       "f.c:7: error: near\n"
       "7 | line 7\n"
       "  | ^\n"
       "8 | line 8\n"
       "9 | line 9\n"
       "  | ~~~\n"},
      {"a minimum margin width raises the number width",
       {"caret", "line-numbers", "margin=6"},
       {"error", "f.c:7:1", "near"},
       "f.c:7: error: near\n"
       "    7 | line 7\n"
       "      | ^\n"},
      {"an insertion is written at its column",
       {"caret"},
       {"error", "g.c:1:10", "expected ';'", "insert", "g.c:1:10", ";"},
       "g.c:1: error: expected ';'\n"
       " int x = 1\n"
       " " + sp9 + "^\n" +
           sp9 + " ;\n"},
      {"a replacement of the underlined range prints no dashes",
       {"caret"},
       {"error", "g.c:2:9", "unknown", "span", "g.c:2:9-2:11", "replace",
        "g.c:2:9-2:11", "baz"},
       "g.c:2: error: unknown\n"
       " int y = bar;\n"
       " " + repeat(' ', 8) + "^~~\n" +
           repeat(' ', 9) + "baz\n"},
      {"a replacement elsewhere prints dashes, then the text",
       {"caret"},
       {"error", "g.c:2:1", "unknown", "replace", "g.c:2:9-2:11", "baz"},
       "g.c:2: error: unknown\n"
       " int y = bar;\n"
       " ^\n" +
           repeat(' ', 9) + "---\n" + repeat(' ', 9) + "baz\n"},
      {"a removal prints dashes",
       {"caret"},
       {"error", "g.c:3:5", "unused", "remove", "g.c:3:5-3:5"},
       "g.c:3: error: unused\n"
       " int z;\n"
       "     ^\n"
       "     -\n"},
      {"an inserted line is printed above its line",
       {"caret"},
       {"error", "g.c:3:1", "missing", "insert", "g.c:3:1", "int w;\n"},
       "g.c:3: error: missing\n"
       " int y = bar;\n"
       "+int w;\n"
       " int z;\n"
       " ^\n"},
      {"an inserted line with line numbers",
       {"caret", "line-numbers"},
       {"error", "g.c:3:1", "missing", "insert", "g.c:3:1", "int w;\n"},
       "g.c:3: error: missing\n"
       "2 | int y = bar;\n"
       "+ |+int w;\n"
       "3 | int z;\n"
       "  | ^\n"},
      {"adjacent insertions become one correction",
       {"caret"},
       {"error", "a.c:2:10", "call", "insert", "a.c:2:10", "xy",
        "insert", "a.c:2:11", "z"},
       "a.c:2: error: call\n"
       "   return foo(1, 2);\n"
       " " + sp9 + "^\n" +
           sp9 + " xyfz\n"},
      {"escaped source in unicode form",
       {"caret", "escape=0"},
       {"error", "e.c:1:6", "esc", "escape"},
       "e.c:1: error: esc\n"
       " a<U+0001>b<U+00E9>c\n"
       " " + repeat(' ', 18) + "^\n"},
      {"escaped source in byte form",
       {"caret", "escape=1"},
       {"error", "e.c:1:6", "esc", "escape"},
       "e.c:1: error: esc\n"
       " a<01>b<c3><a9>c\n"
       " " + repeat(' ', 14) + "^\n"},
      {"an undecodable byte escaped",
       {"caret", "escape=0"},
       {"error", "e.c:2:3", "esc", "escape"},
       "e.c:2: error: esc\n"
       " a<ff>b\n"
       "      ^\n"},
      {"a range over three lines underlines what is not blank",
       {"caret"},
       {"error", "a.c:2:3", "multi", "range", "a.c:1:5-3:1"},
       "a.c:2: error: multi\n"
       " int main(void) {\n"
       "     " + repeat('~', 12) + "\n"
       "   return foo(1, 2);\n"
       "   ^" + repeat('~', 16) + "\n"
       " }\n"
       " ~  \n"},
      {"ranges elsewhere or inverted are not shown",
       {"caret"},
       {"error", "a.c:2:10", "bad", "span", "a.c:3:1-2:5", "range",
        "a.c:3:1-2:5", "range", "g.c:1:1-1:3"},
       "a.c:2: error: bad\n"
       "   return foo(1, 2);\n"
       " " + sp9 + "^\n"},
      {"a ruler over the caret width",
       {"caret", "ruler", "width=21"},
       {"error", "a.c:2:10", "bad"},
       "a.c:2: error: bad\n"
       " " + sp9 + "1" + sp9 + "2\n"
       " 12345678901234567890\n"
       "   return foo(1, 2);\n"
       " " + sp9 + "^\n"},
      {"labels under line numbers",
       {"caret", "labels", "line-numbers"},
       {"error", "a.c:2:10", "bad", "label", "call"},
       "a.c:2: error: bad\n"
       "2 |   return foo(1, 2);\n"
       "  | " + sp9 + "^\n"
       "  | " + sp9 + "|\n"
       "  | " + sp9 + "call\n"},
      {"rule tags follow the message",
       {"rules"},
       {"warning", "a.c:2:10", "odd", "rule", "first rule", "rule",
        "second rule"},
       "a.c:2: warning: odd [first rule] [second rule]\n"},
      {"the same place is quoted once",
       {"caret"},
       {"error", "g.c:3:5", "one", "error", "g.c:3:5", "two"},
       "g.c:3: error: one\n"
       " int z;\n"
       "     ^\n"
       "g.c:3: error: two\n"},
  };
  for (const QuoteCase &c : cases) {
    testkit::RunResult r = run(c.settings, c.words);
    // Status 0 is expected even for rows that report errors, so the client does not signal a
    // diagnostic through its exit status.
    EXPECT_TRUE(r.exited && r.status == 0) << c.name;
    EXPECT_EQ(r.err, c.expected) << c.name;
  }
}

// The edits come out as one unified diff after the diagnostics. In it "int y = bar;" is a context
// line; had the replacement been applied, the hunk would show that line removed and added again
// with baz.
TEST_F(QuoteTest, FixitsGoToTheEditContext) {
  testkit::RunResult r =
      run({"edit"}, {"error", "g.c:1:10", "one", "insert", "g.c:1:10", ";",
                     "error", "g.c:2:9", "two", "replace", "g.c:2:9-2:11",
                     "baz", "manual", "error", "g.c:3:1", "three"});
  // Only the fix-it of the first diagnostic is applied: the second one's
  // are marked manual.
  EXPECT_EQ(r.err, "g.c:1: error: one\n"
                   "g.c:2: error: two\n"
                   "g.c:3: error: three\n"
                   "--- g.c\n+++ g.c\n@@ -1,3 +1,3 @@\n"
                   "-int x = 1\n+int x = 1;\n int y = bar;\n int z;\n");
}

TEST_F(QuoteTest, LongLineIsShifted) {
  // 300 columns, caret at 250, 80 columns wide: 181 columns are hidden, so
  // the caret is the 70th column after the leading blank.
  testkit::RunResult r =
      run({"caret", "width=81"}, {"error", "long.c:1:250", "far right"});
  std::string digits;
  for (int i = 0; i < 30; ++i)
    digits += "0123456789";
  // 250 - 181 = 69, so the caret follows the leading blank and 68 more. The shift hides the left
  // part; the right part is printed to the end of the line, 300 - 181 = 119 digits.
  EXPECT_EQ(r.err, "long.c:1: error: far right\n"
                   " " + digits.substr(181) + "\n"
                   " " + repeat(' ', 68) + "^\n"
                   "\n");
}

TEST_F(QuoteTest, ColoursMarkRangesAndFixits) {
  testkit::RunResult r =
      run({"caret", "color"}, {"error", "a.c:2:10", "bad", "span",
                               "a.c:2:10-2:12", "replace", "a.c:2:10-2:12",
                               "bar", "range", "a.c:2:14-2:14"});
  const std::string sp9 = repeat(' ', 9);
  const std::string red = "\033[01;31m\033[K", green = "\033[32m\033[K",
                    stop = "\033[m\033[K";
  size_t quote = r.err.find('\n');
  ASSERT_NE(quote, std::string::npos);
  // The caret range is red and the extra range green, both in the source line and under it; the
  // parenthesis at column 13 belongs to neither and stays plain. One colour sequence covers a
  // whole run such as foo, not one per character.
  EXPECT_EQ(r.err.substr(quote + 1),
            "   return " + red + "foo" + stop + "(" + green + "1" + stop +
                ", 2);\n"
                " " + sp9 + red + "^~~" + stop + " " + green + "~" + stop +
                "\n" + sp9 + " " + green + "bar" + stop + "\n");
}

TEST_F(QuoteTest, WarningMadeAnErrorQuotesInTheErrorColour) {
  testkit::RunResult r =
      run({"caret", "color", "werror"}, {"warning", "a.c:2:10", "w"});
  const std::string red = "\033[01;31m\033[K", stop = "\033[m\033[K";
  // The leading newline ties the match to the start of an output line, and the ten blanks must
  // come before the colour sequence, not inside it.
  EXPECT_NE(r.err.find("\n" + repeat(' ', 10) + red + "^" + stop + "\n"),
            std::string::npos)
      << r.err;
}

TEST_F(QuoteTest, IncludeChain) {
  put("main.c", "1\n2\n3\n4\n#include \"a.h\"\n6\n");
  put("a.h", "a1\n#include \"b.h\"\na3\n");
  put("b.h", "b1\nb2\n");
  testkit::RunResult r =
      run({"column", "chain=main.c:5,a.h:2,b.h"},
          {"error", "b.h:1:1", "in b", "error", "b.h:2:1", "again", "error",
           "a.h:3:1", "in a", "error", "main.c:6:1", "in main"});
  // The diagnostic in a.h is in the map entered on the way back from b.h;
  // its own include directive in main.c has not been described yet.
  EXPECT_EQ(r.err, "In file included from a.h:2,\n"
                   "                 from main.c:5:\n"
                   "b.h:1:1: error: in b\n"
                   "b.h:2:1: error: again\n"
                   "In file included from main.c:5:\n"
                   "a.h:3:1: error: in a\n"
                   "main.c:6:1: error: in main\n");
}

TEST_F(QuoteTest, ModuleImportChain) {
  put("main.c", "1\n2\nimport m;\n");
  put("inc.h", "x\n");
  testkit::RunResult r = run({"column", "module=main.c:3,m,inc.h"},
                             {"error", "inc.h:1:1", "in module", "error",
                              "inc.h:1:1", "again"});
  // The module never counts as seen, but the second report is in the same
  // map and prints no chain.
  EXPECT_EQ(r.err, "In module m, imported at main.c:3:\n"
                   "inc.h:1:1: error: in module\n"
                   "inc.h:1:1: error: again\n");
}

TEST_F(QuoteTest, ParseableFixits) {
  // Ranges in the words include their last column, while the printed range ends one past it: 2-4
  // becomes 2-5, and an insertion has equal ends. In display columns the tab takes 1 to 8, so byte
  // 2 becomes 9 and byte 11 becomes 18. A position on the tab itself gives the tab's last column,
  // which is why the insertion at 1 is printed as 8.
  put("p.c", "\tint x = 1\n");
  // A newline is only accepted at the end of a whole inserted line.
  const std::vector<std::string> words = {
      "error",  "p.c:1:10",    "fix",           "insert", "p.c:1:11",
      ";",      "replace",     "p.c:1:2-1:4",   "a\tb\"\x1b", "remove",
      "p.c:1:6-1:6", "insert", "p.c:1:1",       "//\n"};
  testkit::RunResult v1 = run({}, words, {{"VEXEL_EXTRA_DIAGNOSTIC_OUTPUT",
                                           "fixits-v1"}});
  // Hints keep the order they were added in.
  EXPECT_EQ(v1.err, "p.c:1: error: fix\n"
                    "fix-it:\"p.c\":{1:11-1:11}:\";\"\n"
                    "fix-it:\"p.c\":{1:2-1:5}:\"a\\tb\\\"\\033\"\n"
                    "fix-it:\"p.c\":{1:6-1:7}:\"\"\n"
                    "fix-it:\"p.c\":{1:1-1:1}:\"//\\n\"\n");
  // After the tab, display columns run ahead of byte columns.
  testkit::RunResult v2 = run({}, words, {{"VEXEL_EXTRA_DIAGNOSTIC_OUTPUT",
                                           "fixits-v2"}});
  EXPECT_EQ(v2.err, "p.c:1: error: fix\n"
                    "fix-it:\"p.c\":{1:18-1:18}:\";\"\n"
                    "fix-it:\"p.c\":{1:9-1:12}:\"a\\tb\\\"\\033\"\n"
                    "fix-it:\"p.c\":{1:13-1:14}:\"\"\n"
                    "fix-it:\"p.c\":{1:8-1:8}:\"//\\n\"\n");
  testkit::RunResult opt = run({"parseable"}, words);
  EXPECT_EQ(opt.err, v1.err);
}

TEST_F(QuoteTest, JsonAndSarifCarryDisplayColumns) {
  // Byte column 2 after a tab is display column 9.
  testkit::RunResult json = run({"format=1"}, {"error", "t.c:1:2", "tab"});
  EXPECT_NE(json.err.find("\"display-column\": 9"), std::string::npos)
      << json.err;
  EXPECT_NE(json.err.find("\"byte-column\": 2"), std::string::npos)
      << json.err;
  EXPECT_NE(json.err.find("\"line\": 1"), std::string::npos) << json.err;
  EXPECT_NO_THROW(jr::parse_line(json.err)) << json.err;
  testkit::RunResult sarif = run({"format=3"}, {"error", "t.c:2:16", "wide"});
  sarif_check::expect_valid(sarif.err);
  EXPECT_NE(sarif.err.find("\"startLine\": 2"), std::string::npos)
      << sarif.err;
  EXPECT_NE(sarif.err.find("\"startColumn\": 14"), std::string::npos)
      << sarif.err;
  // The context region quotes the line and the artifact holds the file.
  EXPECT_NE(sarif.err.find("\"snippet\": {\"text\": \"s = \\\"\xE6\x97\xA5"),
            std::string::npos)
      << sarif.err;
  EXPECT_NE(sarif.err.find("\"contents\": {\"text\": \"\\tx = 1;\\n"),
            std::string::npos)
      << sarif.err;
}

}  // namespace
