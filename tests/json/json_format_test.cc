// The JSON diagnostics format as users meet it: the driver and a small
// child on the driver's diagnostics write one array of diagnostic objects on
// standard error or into "<base>.vexel.json".
#include "json/format_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::run_child;
using formats::run_vexel;
using strings = std::vector<std::string>;

// Compared as whole vectors, so the order of the members counts as well as their names. This is
// the list for a diagnostic with no option, fix-it or metadata; the tests for those spell out a
// longer list or look members up by name.
const strings top_level_keys = {"kind",     "message",   "children",
                                "column-origin", "locations", "escape-source"};

// The arguments follow the driver's path on the command line, and kind and message describe the
// one diagnostic expected from the run. The name only labels failure messages.
struct DriverCase {
  const char *name;
  strings args;
  const char *kind;
  const char *message;
};

TEST(JsonFormat, DriverWritesOneDocumentOnStandardError) {
  const DriverCase cases[] = {
      {"unknown option", {"-fdiagnostics-format=json", "-fzzz", "-c", "x.c"},
       "error", "unrecognized command-line option '-fzzz'"},
      {"json-stderr spelling",
       {"-fdiagnostics-format=json-stderr", "-fzzz", "-c", "x.c"}, "error",
       "unrecognized command-line option '-fzzz'"},
      // A fatal error ends the run early; the document is still complete and
      // the "compilation terminated." note stays off standard error.
      {"no input files", {"-fdiagnostics-format=json"}, "fatal error",
       "no input files"},
  };
  // Each case runs in a fresh directory where x.c exists, so a missing input cannot add a second
  // diagnostic to the one expected. The last case names no input at all and so gets the fatal
  // error.
  for (const DriverCase &c : cases) {
    testkit::TempDir dir;
    testkit::write_file(dir / "x.c", "int x;\n");
    testkit::RunResult r = run_vexel(c.args, dir.path());
    ASSERT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    jr::Value doc = jr::parse_line(r.err);
    ASSERT_EQ(doc.type, jr::Value::Array) << c.name;
    // Asserted before doc[0] is used, because the checks below need that element; a wrong count
    // also prints the raw text.
    ASSERT_EQ(doc.size(), 1u) << c.name << ": " << r.err;
    const jr::Value &d = doc[0];
    EXPECT_EQ(d.keys(), top_level_keys) << c.name;
    EXPECT_EQ(d["kind"].text, c.kind) << c.name;
    EXPECT_EQ(d["message"].text, c.message) << c.name;
    EXPECT_FALSE(d.has("option")) << c.name;
    EXPECT_EQ(d["children"].size(), 0u) << c.name;
    EXPECT_EQ(d["column-origin"].integer(), 1) << c.name;
    EXPECT_EQ(d["locations"].type, jr::Value::Array) << c.name;
    EXPECT_EQ(d["locations"].size(), 0u) << c.name;
    EXPECT_EQ(d["escape-source"].type, jr::Value::Bool) << c.name;
    EXPECT_FALSE(d["escape-source"].boolean) << c.name;
  }
}

TEST(JsonFormat, FileVariantWritesTheFileAndNothingOnStandardError) {
  // The file is the name expected inside the temporary directory, which is also the directory the
  // driver runs in, so relative output names land there.
  struct FileCase {
    const char *name;
    strings args;
    const char *file;
  };
  const FileCase cases[] = {
      {"dump base",
       {"-dumpbase", "b", "-fdiagnostics-format=json-file", "-fzzz", "-c",
        "x.c"},
       "b.vexel.json"},
      // Without -dumpbase the file is named after the first input, as the
      // compile of that input names its own (not a hidden ".vexel.json").
      {"no dump base", {"-fdiagnostics-format=json-file", "-fzzz", "-c", "x.c"},
       "x.c.vexel.json"},
  };
  for (const FileCase &c : cases) {
    testkit::TempDir dir;
    testkit::write_file(dir / "x.c", "int x;\n");
    testkit::RunResult r = run_vexel(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    // With the file variant the diagnostic must not appear in both places, so standard error has
    // to be completely empty even though the run fails with status 1.
    EXPECT_EQ(r.err, "") << c.name;
    ASSERT_TRUE(testkit::file_exists(dir / c.file)) << c.name;
    jr::Value doc = jr::parse_line(testkit::read_file(dir / c.file));
    ASSERT_EQ(doc.size(), 1u) << c.name;
    EXPECT_EQ(doc[0]["message"].text,
              "unrecognized command-line option '-fzzz'")
        << c.name;
  }
}

// The directory "missing" is never created, so opening "missing/b.vexel.json" fails with the
// system's "No such file or directory".
TEST(JsonFormat, UnwritableFileIsReportedAndTheRunGoesOn) {
  testkit::TempDir dir;
  testkit::RunResult r = run_vexel(
      {"-dumpbase", "missing/b", "-fdiagnostics-format=json-file", "-fzzz",
       "--version"},
      dir.path());
  // The comparison is exact, so the complaint about -fzzz must not fall back to standard error
  // when its document cannot be written.
  EXPECT_EQ(r.err, "error: unable to open 'missing/b.vexel.json' for writing: "
                   "No such file or directory\n");
  // The driver must not create the directory to make room for the file.
  EXPECT_FALSE(testkit::file_exists(dir / "missing"));
}

// An empty base reaches the child as "-", which it turns into a null base name. The "none"
// scenario reports nothing, so errors_seen() is false and the status is 0, yet a reader still gets
// a valid document.
TEST(JsonFormat, RunWithoutDiagnosticsWritesAnEmptyArray) {
  testkit::RunResult r = run_child(formats::JSON_STDERR, "", "none");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "[]\n");
}

// The "two" scenario reports an error and a warning outside any group, and the error alone makes
// the status 1. The "group" scenario opens a group around an error and a note, then warns after
// closing it, so the note nests under the error while the warning starts a new entry.
TEST(JsonFormat, SeparateDiagnosticsAreTopLevelAndGroupsNestChildren) {
  testkit::RunResult two = run_child(formats::JSON_STDERR, "", "two");
  EXPECT_EQ(two.status, 1);
  jr::Value doc = jr::parse_line(two.err);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["kind"].text, "error");
  EXPECT_EQ(doc[0]["message"].text, "first a\tb\"c");
  EXPECT_EQ(doc[1]["kind"].text, "warning");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(doc[i].keys(), top_level_keys);
    EXPECT_EQ(doc[i]["children"].size(), 0u);
  }
  // The tab and the quote are escaped in the text, not written raw.
  EXPECT_NE(two.err.find("\"first a\\tb\\\"c\""), std::string::npos);

  testkit::RunResult group = run_child(formats::JSON_STDERR, "", "group");
  doc = jr::parse_line(group.err);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["message"].text, "outer");
  ASSERT_EQ(doc[0]["children"].size(), 1u);
  const jr::Value &note = doc[0]["children"][0];
  // A nested diagnostic has a shorter form than a top-level one: neither "children" nor
  // "column-origin" is repeated in it.
  EXPECT_EQ(note.keys(), (strings{"kind", "message", "locations", "escape-source"}));
  EXPECT_EQ(note["kind"].text, "note");
  EXPECT_EQ(note["message"].text, "inner note");
  EXPECT_EQ(doc[1]["message"].text, "after");
  EXPECT_EQ(doc[1]["children"].size(), 0u);
}

// The "named" scenario warns for foo, bar and foo again, then reports a plain error, giving
// entries 0 to 3. Its URL hook returns null for bar, which must leave the member out rather than
// write an empty one.
TEST(JsonFormat, OptionNamesUrlsKindsAndMetadata) {
  jr::Value named = jr::parse_line(run_child(formats::JSON_STDERR, "", "named").err);
  ASSERT_EQ(named.size(), 4u);
  EXPECT_EQ(named[0].keys(),
            (strings{"kind", "message", "option", "option_url", "children",
                     "column-origin", "locations", "escape-source"}));
  EXPECT_EQ(named[0]["option"].text, "-Wfoo");
  EXPECT_EQ(named[0]["option_url"].text, "https://example.org/Wfoo");
  EXPECT_EQ(named[1]["option"].text, "-Wbar");
  EXPECT_FALSE(named[1].has("option_url"));
  EXPECT_FALSE(named[3].has("option"));

  // A warning that the warnings-are-errors setting promotes is an error.
  jr::Value werror = jr::parse_line(run_child(formats::JSON_STDERR, "", "werror").err);
  EXPECT_EQ(werror[0]["kind"].text, "error");

  jr::Value cwe = jr::parse_line(run_child(formats::JSON_STDERR, "", "cwe").err);
  // The same warning is reported twice from one location, and both must stay separate top-level
  // entries.
  ASSERT_EQ(cwe.size(), 2u);
  // The metadata must come before "escape-source", which stays the last member.
  EXPECT_EQ(cwe[0].keys().back(), "escape-source");
  EXPECT_EQ(cwe[0]["metadata"].keys(), strings{"cwe"});
  EXPECT_EQ(cwe[0]["metadata"]["cwe"].integer(), 476);

  // This scenario sets the column origin to 0 before the format is initialised; the other runs
  // report 1.
  jr::Value origin = jr::parse_line(run_child(formats::JSON_STDERR, "", "origin").err);
  EXPECT_EQ(origin[0]["column-origin"].integer(), 0);
}

TEST(JsonFormat, LocationsLabelsAndFixits) {
  jr::Value doc = jr::parse_line(run_child(formats::JSON_STDERR, "", "builtin").err);
  ASSERT_EQ(doc.size(), 1u);
  const jr::Value &d = doc[0];
  EXPECT_EQ(d.keys(), (strings{"kind", "message", "children", "column-origin",
                               "locations", "fixits", "escape-source"}));
  // The second range sits at location 0 and gives no entry.
  ASSERT_EQ(d["locations"].size(), 1u);
  const jr::Value &range = d["locations"][0];
  EXPECT_EQ(range.keys(), (strings{"caret", "label"}));
  EXPECT_EQ(range["label"].text, "here");
  const jr::Value &caret = range["caret"];
  EXPECT_EQ(caret.keys(), (strings{"file", "line", "display-column",
                                   "byte-column", "column"}));
  EXPECT_EQ(caret["file"].text, "<built-in>");
  // The built-in location has no real line or column, so 0 and -1 stand for their absence and are
  // not positions to point at.
  EXPECT_EQ(caret["line"].integer(), 0);
  EXPECT_EQ(caret["column"].integer(), -1);
  ASSERT_EQ(d["fixits"].size(), 1u);
  EXPECT_EQ(d["fixits"][0].keys(), (strings{"start", "next", "string"}));
  EXPECT_EQ(d["fixits"][0]["string"].text, "fix\"me");
  EXPECT_TRUE(d["escape-source"].boolean);
}

// Neither error returns to the child's normal ending, so each exit path decides for itself whether
// the document is written. A fatal error must write it, with the earlier warning included.
TEST(JsonFormat, FatalErrorWritesAndInternalErrorDoesNot) {
  testkit::RunResult fatal = run_child(formats::JSON_STDERR, "", "fatal");
  EXPECT_EQ(fatal.status, 1);
  jr::Value doc = jr::parse_line(fatal.err);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["kind"].text, "warning");
  EXPECT_EQ(doc[1]["kind"].text, "fatal error");

  testkit::TempDir dir;
  // Running in the temporary directory puts a relative "out.vexel.json" there, where its absence
  // can be checked. The warning reported before the internal error is therefore not saved either,
  // and the bug-report text still goes to standard error.
  testkit::RunResult ice = run_child(formats::JSON_FILE, "out", "ice", dir.path());
  EXPECT_EQ(ice.status, 4);
  EXPECT_FALSE(testkit::file_exists(dir / "out.vexel.json"));
  EXPECT_NE(ice.err.find("Please submit a full bug report"), std::string::npos);
}

}  // namespace
