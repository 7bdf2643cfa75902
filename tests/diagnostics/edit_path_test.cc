// The edit context, -fdiagnostics-generate-patch and diagnostic paths as a
// client meets them: the test client applies fix-its to real files and
// prints the unified diff, which `patch` must apply, and reports
// diagnostics with event paths in text and SARIF.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "json/sarif_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Builds lines that hold their own number: numbered_lines(3) gives "1\n2\n3\n". A line in a diff
// hunk therefore shows which line of the file it came from. A count of zero gives an empty string.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += std::to_string(i) + "\n";
  return text;
}

// Runs the client with the settings first, then "--", then the words that describe diagnostics,
// fix-its and events. The client starts inside the temporary directory, so words can name files as
// plain "s.c" and the expected output holds no temporary path.
testkit::RunResult run_client(const testkit::TempDir &dir,
                              const strings &settings, const strings &words) {
  strings argv = {QUOTE_CLIENT};
  argv.insert(argv.end(), settings.begin(), settings.end());
  argv.push_back("--");
  argv.insert(argv.end(), words.begin(), words.end());
  testkit::RunOptions options;
  options.cwd = dir.path();
  // Pins the locale so that the output compared below does not vary with the environment the tests
  // run in.
  options.env["LC_ALL"] = "C.UTF-8";
  return testkit::run_program(argv, options);
}

// The diff follows the diagnostics (one line each) on standard error.
std::string diff_of(const std::string &err) {
  // Takes the text from the first "--- " to the end, so a diagnostic message used in these tests
  // must not contain that sequence. With no match the result is empty, which is how a case states
  // that no diff may appear. Anything printed after the diff would be kept and fail the
  // comparison.
  size_t at = err.find("--- ");
  return at == std::string::npos ? "" : err.substr(at);
}

// Each case writes one file, asks for its edits and compares the whole diff byte for byte. Ranges
// in the words include their last column: 1:5-1:7 covers the three letters of "foo". An insert
// puts its text before the given column, so 1:8 in "int foo;" is just before the semicolon.
TEST(EditContext, UnifiedDiffTable) {
  struct Case {
    const char *name;
    const char *file;
    std::string content;
    strings words;
    std::string diff;  // empty: no diff at all
  };
  // Long enough that context after the last edit is not cut off by the end of the file: the
  // furthest context line in the table is 12.
  const std::string sixteen = numbered_lines(16);
  const Case cases[] = {
      // The second fix-it is given in the columns of the unedited line and
      // lands after the longer replacement.
      {"shifted columns", "s.c", "int foo;\n",
       {"error", "s.c:1:5", "a", "replace", "s.c:1:5-1:7", "barrel", "error",
        "s.c:1:8", "b", "insert", "s.c:1:8", "_t"},
       "--- s.c\n+++ s.c\n@@ -1,1 +1,1 @@\n-int foo;\n+int barrel_t;\n"},
      {"inserted line", "i.c", "a\nb\nc\nd\n",
       {"error", "i.c:3:1", "a", "insert", "i.c:3:1", "new\n"},
       "--- i.c\n+++ i.c\n@@ -1,4 +1,5 @@\n a\n b\n+new\n c\n d\n"},
      {"six lines apart share a hunk", "n.c", sixteen,
       {"error", "n.c:2:1", "a", "replace", "n.c:2:1-2:1", "B", "error",
        "n.c:8:1", "b", "replace", "n.c:8:1-8:1", "H"},
       "--- n.c\n+++ n.c\n@@ -1,11 +1,11 @@\n 1\n-2\n+B\n 3\n 4\n 5\n 6\n"
       " 7\n-8\n+H\n 9\n 10\n 11\n"},
      {"seven lines apart make two hunks", "n.c", sixteen,
       {"error", "n.c:2:1", "a", "replace", "n.c:2:1-2:1", "B", "error",
        "n.c:9:1", "b", "replace", "n.c:9:1-9:1", "I"},
       "--- n.c\n+++ n.c\n@@ -1,5 +1,5 @@\n 1\n-2\n+B\n 3\n 4\n 5\n"
       "@@ -6,7 +6,7 @@\n 6\n 7\n 8\n-9\n+I\n 10\n 11\n 12\n"},
      // Adjacent edited lines form one run: the old lines, then the new.
      {"a run of edited lines", "r.c", "a\nb\nc\n",
       {"error", "r.c:1:1", "a", "replace", "r.c:1:1-1:1", "A", "error",
        "r.c:2:1", "b", "insert", "r.c:2:1", "x\n", "error", "r.c:3:1", "c",
        "replace", "r.c:3:1-3:1", "C"},
       "--- r.c\n+++ r.c\n@@ -1,3 +1,4 @@\n-a\n-c\n+A\n+x\n b\n+C\n"},
      // A fix-it that cannot be applied (it spans two lines) leaves no
      // diff, even for the fix-it applied before it.
      {"impossible fix-it", "n.c", sixteen,
       {"error", "n.c:2:1", "a", "replace", "n.c:2:1-2:1", "B", "error",
        "n.c:4:1", "b", "replace", "n.c:4:1-5:1", "x"},
       ""},
      // Fix-its marked for manual application are not applied.
      {"manual fix-its", "m.c", "int x = 1\nint y = bar;\nint z;\n",
       {"error", "m.c:1:10", "one", "insert", "m.c:1:10", ";", "error",
        "m.c:2:9", "two", "replace", "m.c:2:9-2:11", "baz", "manual"},
       "--- m.c\n+++ m.c\n@@ -1,3 +1,3 @@\n-int x = 1\n+int x = 1;\n"
       " int y = bar;\n int z;\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, because several cases reuse the name n.c with edits of their
    // own.
    testkit::TempDir dir;
    testkit::write_file(dir / c.file, c.content);
    testkit::RunResult r = run_client(dir, {"edit"}, c.words);
    EXPECT_EQ(diff_of(r.err), c.diff) << r.err;
  }
}

TEST(EditContext, EditedContentOfAFile) {
  struct Case {
    const char *name;
    std::string content;
    strings words;
    const char *edited;
  } cases[] = {
      // The missing final newline stays missing.
      {"no final newline", "int foo;\nint x",
       {"error", "c.c:2:5", "a", "replace", "c.c:2:5-2:5", "y", "error",
        "c.c:1:1", "b", "insert", "c.c:1:1", "// top\n"},
       "// top\nint foo;\nint y"},
      {"final newline", "a\nb\n",
       {"error", "c.c:1:2", "a", "insert", "c.c:1:2", "!"}, "a!\nb\n"},
      {"after an impossible fix-it", "a\nb\n",
       {"error", "c.c:1:2", "a", "insert", "c.c:1:2", "!", "error", "c.c:1:1",
        "b", "replace", "c.c:1:1-2:1", "x"},
       "no content"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    testkit::write_file(dir / "c.c", c.content);
    // The content setting makes the client print the edited file on standard output, apart from
    // the diagnostics on standard error, so the comparison can be exact down to a missing final
    // newline.
    testkit::RunResult r = run_client(dir, {"edit", "content=c.c"}, c.words);
    EXPECT_EQ(r.out, c.edited) << r.err;
  }
}

TEST(EditContext, PatchAppliesTheDiffToTheFiles) {
  testkit::TempDir dir;
  testkit::write_file(dir / "a.c", "int main(void) {\n  return foo(1, 2)\n}\n");
  testkit::write_file(dir / "b.h", numbered_lines(12));
  testkit::RunResult r = run_client(
      dir, {"edit"},
      {"error", "a.c:2:19", "expected ';'", "insert", "a.c:2:19", ";",
       "error", "a.c:2:10", "unknown 'foo'", "replace", "a.c:2:10-2:12",
       "bar", "error", "b.h:1:1", "guard", "insert", "b.h:1:1",
       "#pragma once\n", "warning", "b.h:11:1", "eleven", "remove",
       "b.h:11:1-11:2"});
  std::string diff = diff_of(r.err);
  // Stops here on an empty diff, since the steps below would have nothing to apply.
  ASSERT_NE(diff, "") << r.err;
  // Files in name order.
  EXPECT_LT(diff.find("--- a.c"), diff.find("--- b.h"));
  testkit::write_file(dir / "fix.diff", diff);
  testkit::RunOptions options;
  options.cwd = dir.path();
  // The diff headers hold bare file names without a leading directory, so -p0 tells patch to use
  // them unchanged.
  testkit::RunResult p =
      testkit::run_program({"patch", "-p0", "-i", "fix.diff"}, options);
  ASSERT_EQ(p.status, 0) << p.out << p.err << diff;
  EXPECT_EQ(testkit::read_file(dir / "a.c"),
            "int main(void) {\n  return bar(1, 2);\n}\n");
  std::string header = numbered_lines(12);
  header.replace(header.find("11\n"), 3, "\n");
  EXPECT_EQ(testkit::read_file(dir / "b.h"), "#pragma once\n" + header);
}

// Three words for the diagnostic, then six for each event: "event", location, depth, function,
// meaning and text, where "-" stands for no function or no meaning. The debug-path test slices
// this list by position, so changing the number of words per event breaks it.
const strings three_event_words = {
    "warning", "p.c:4:3", "double free",
    "event", "p.c:2:3", "0", "-", "-", "allocated here",
    "event", "p.c:3:3", "1", "release", "2/5/0", "freed in 'release'",
    "event", "p.c:4:3", "0", "-", "8/5/1", "freed again"};

const char *const path_file = "int main(void) {\n  p = malloc(1);\n"
                              "  release(p);\n  free(p);\n}\n";

// Events are numbered from 1 in the order given, and the depth comes straight from the words. The
// second event is in 'release' and the third is outside it, so the path ends with
// "interprocedural".
TEST(DiagnosticPath, ThreeEventsInText) {
  testkit::TempDir dir;
  testkit::write_file(dir / "p.c", path_file);
  testkit::RunResult r = run_client(dir, {"print-path"}, three_event_words);
  EXPECT_EQ(r.err, "p.c:4: warning: double free\n"
                   "  (1) p.c:2: allocated here (depth 0)\n"
                   "  (2) p.c:3: freed in 'release' (depth 1)\n"
                   "  (3) p.c:4: freed again (depth 0)\n"
                   "  interprocedural\n");
  // Without a path printer the path is not shown.
  testkit::RunResult plain = run_client(dir, {}, three_event_words);
  EXPECT_EQ(plain.err, "p.c:4: warning: double free\n");
}

TEST(DiagnosticPath, DebugPrintIsANoteWithThePath) {
  testkit::TempDir dir;
  testkit::write_file(dir / "p.c", path_file);
  // 15 words are the 3 of the diagnostic plus 2 events of 6 words each, which drops the third
  // event.
  strings words(three_event_words.begin(), three_event_words.begin() + 15);
  words.push_back("debug-path");
  // Two events: only the second one is in a function, so nothing leaves it.
  testkit::RunResult r = run_client(dir, {"print-path"}, words);
  // The note comes before the warning and has the program name in place of a file and line. Both
  // print the same path.
  EXPECT_EQ(r.err, "vexel: note: debug path\n"
                   "  (1) p.c:2: allocated here (depth 0)\n"
                   "  (2) p.c:3: freed in 'release' (depth 1)\n"
                   "  intraprocedural\n"
                   "p.c:4: warning: double free\n"
                   "  (1) p.c:2: allocated here (depth 0)\n"
                   "  (2) p.c:3: freed in 'release' (depth 1)\n"
                   "  intraprocedural\n");
}

TEST(DiagnosticPath, ThreeEventsAsASarifCodeFlow) {
  testkit::TempDir dir;
  testkit::write_file(dir / "p.c", path_file);
  testkit::RunResult r = run_client(dir, {"format=3"}, three_event_words);
  jr::Value log = sarif_check::log(r.err);
  const jr::Value &result = log["runs"][0]["results"][0];
  // Compares the keys as an ordered list, so a missing, extra or reordered property fails.
  EXPECT_EQ(result.keys(),
            (strings{"ruleId", "level", "message", "locations", "codeFlows"}));
  // The size checks are fatal because the code after them indexes into these arrays. The events
  // share one thread flow inside one code flow.
  ASSERT_EQ(result["codeFlows"].size(), 1u);
  const jr::Value &flows = result["codeFlows"][0]["threadFlows"];
  ASSERT_EQ(flows.size(), 1u);
  const jr::Value &events = flows[0]["locations"];
  ASSERT_EQ(events.size(), 3u);
  struct Expected {
    int line;
    const char *message;
    // An empty list means that the "kinds" property must be absent, not present as an empty array.
    // The meaning 2/5/0 yields two kinds and 8/5/1 yields three.
    strings kinds;
    int depth;
    bool logical;
  } expected[] = {
      {2, "allocated here", {}, 0, false},
      {3, "freed in 'release'", {"release", "memory"}, 1, true},
      {4, "freed again", {"danger", "memory", "true"}, 0, false},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const jr::Value &e = events[i];
    const Expected &x = expected[i];
    EXPECT_EQ(e.keys(), x.kinds.empty()
                            ? (strings{"location", "nestingLevel"})
                            : (strings{"location", "kinds", "nestingLevel"}));
    const jr::Value &where = e["location"];
    EXPECT_EQ(where["physicalLocation"]["region"]["startLine"].integer(),
              x.line);
    EXPECT_EQ(where["physicalLocation"]["region"]["startColumn"].integer(), 3);
    EXPECT_EQ(where["message"]["text"].text, x.message);
    EXPECT_EQ(e["nestingLevel"].integer(), x.depth);
    if (!x.kinds.empty()) {
      strings kinds;
      for (const jr::Value &k : e["kinds"].items)
        kinds.push_back(k.text);
      EXPECT_EQ(kinds, x.kinds);
    }
    EXPECT_EQ(where.has("logicalLocations"), x.logical);
    // Of the three events just the second names a function, so the expected name can be written
    // out here.
    if (x.logical) {
      const jr::Value &place = where["logicalLocations"][0];
      EXPECT_EQ(place["name"].text, "release");
      EXPECT_EQ(place["kind"].text, "function");
    }
  }
}

// With the hooks setting the log names the client as the tool, lists its plugin as an extension,
// gives the source language, and places the result in the function main. The run is otherwise the
// same as in the code-flow test.
TEST(DiagnosticPath, ClientHooksNameTheToolAndItsPlugins) {
  testkit::TempDir dir;
  testkit::write_file(dir / "p.c", path_file);
  testkit::RunResult r =
      run_client(dir, {"format=3", "hooks"}, three_event_words);
  jr::Value log = sarif_check::log(r.err);
  const jr::Value &run = log["runs"][0];
  const jr::Value &tool = run["tool"];
  EXPECT_EQ(tool.keys(), (strings{"driver", "extensions"}));
  EXPECT_EQ(tool["driver"].keys(), (strings{"name", "fullName", "version",
                                            "informationUri", "rules"}));
  EXPECT_EQ(tool["driver"]["name"].text, "quote_client");
  EXPECT_EQ(tool["driver"]["fullName"].text, "quote_client 1.0");
  EXPECT_EQ(tool["driver"]["informationUri"].text, "https://example.org/qc");
  ASSERT_EQ(tool["extensions"].size(), 1u);
  EXPECT_EQ(tool["extensions"][0].keys(), (strings{"name", "fullName"}));
  EXPECT_EQ(tool["extensions"][0]["name"].text, "counter");
  EXPECT_EQ(run["artifacts"][0]["sourceLanguage"].text, "c");
  const jr::Value &where = run["results"][0]["locations"][0];
  // This is the location of the diagnostic itself, not of a path event. Its logical location names
  // main, a name that does not occur in the words passed to the client.
  EXPECT_EQ(where.keys(), (strings{"physicalLocation", "logicalLocations"}));
  EXPECT_EQ(where["logicalLocations"][0]["fullyQualifiedName"].text, "main");
}

}  // namespace
