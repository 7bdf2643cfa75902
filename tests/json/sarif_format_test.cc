// The SARIF 2.1.0 diagnostics format as users meet it: one log with one run,
// on standard error or in "<base>.sarif".
#include "json/format_runs.h"
#include "json/sarif_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::run_child;
using formats::run_vexel;
using strings = std::vector<std::string>;

const jr::Value &run_of(const jr::Value &log) { return log["runs"][0]; }

void expect_log_frame(const jr::Value &log, const std::string &name) {
  EXPECT_EQ(log.keys(), (strings{"$schema", "version", "runs"})) << name;
  EXPECT_EQ(log["version"].text, "2.1.0") << name;
  EXPECT_NE(log["$schema"].text.find("sarif-schema-2.1.0.json"),
            std::string::npos)
      << name;
  EXPECT_EQ(log["runs"].size(), 1u) << name;
}

TEST(SarifFormat, DriverWritesALogWithItsResults) {
  struct DriverCase {
    const char *name;
    strings args;
    const char *rule_id;
    const char *level;  // null: no level
    const char *message;
  };
  const DriverCase cases[] = {
      {"unknown option",
       {"-fdiagnostics-format=sarif-stderr", "-fzzz", "-c", "x.c"}, "error",
       "error", "unrecognized command-line option '-fzzz'"},
      // A fatal error is an error: without a level a reader would take it
      // for a warning.
      {"no input files", {"-fdiagnostics-format=sarif-stderr"}, "fatal error",
       "error", "no input files"},
  };
  for (const DriverCase &c : cases) {
    testkit::TempDir dir;
    testkit::write_file(dir / "x.c", "int x;\n");
    testkit::RunResult r = run_vexel(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    jr::Value log = sarif_check::log(r.err);
    expect_log_frame(log, c.name);
    const jr::Value &run = run_of(log);
    EXPECT_EQ(run.keys(), (strings{"tool", "invocations", "artifacts", "results"}))
        << c.name;
    // The driver gives no tool information: the driver component holds
    // the program's name (the schema requires one) and its rules, and no
    // option controls these errors.
    EXPECT_EQ(run["tool"].keys(), strings{"driver"}) << c.name;
    EXPECT_EQ(run["tool"]["driver"].keys(), (strings{"name", "rules"}))
        << c.name;
    EXPECT_EQ(run["tool"]["driver"]["name"].text, "vexel") << c.name;
    EXPECT_EQ(run["tool"]["driver"]["rules"].size(), 0u) << c.name;
    const jr::Value &invocation = run["invocations"][0];
    EXPECT_TRUE(invocation["executionSuccessful"].boolean) << c.name;
    EXPECT_EQ(invocation["toolExecutionNotifications"].size(), 0u) << c.name;
    EXPECT_EQ(run["artifacts"].size(), 0u) << c.name;
    ASSERT_EQ(run["results"].size(), 1u) << c.name;
    const jr::Value &result = run["results"][0];
    EXPECT_EQ(result["ruleId"].text, c.rule_id) << c.name;
    if (c.level)
      EXPECT_EQ(result["level"].text, c.level) << c.name;
    else
      EXPECT_FALSE(result.has("level")) << c.name;
    EXPECT_EQ(result["message"].keys(), strings{"text"}) << c.name;
    EXPECT_EQ(result["message"]["text"].text, c.message) << c.name;
    // Location 0 gives one empty location object.
    ASSERT_EQ(result["locations"].size(), 1u) << c.name;
    EXPECT_EQ(result["locations"][0].size(), 0u) << c.name;
  }
}

TEST(SarifFormat, FileVariantWritesTheFileAndNothingOnStandardError) {
  testkit::TempDir dir;
  testkit::write_file(dir / "x.c", "int x;\n");
  testkit::RunResult r = run_vexel(
      {"-dumpbase", "b", "-fdiagnostics-format=sarif-file", "-fzzz", "-c", "x.c"},
      dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  jr::Value log = sarif_check::log(testkit::read_file(dir / "b.sarif"));
  expect_log_frame(log, "file");
  EXPECT_EQ(run_of(log)["results"][0]["ruleId"].text, "error");

  testkit::RunResult missing = run_vexel(
      {"-dumpbase", "missing/b", "-fdiagnostics-format=sarif-file", "--version"},
      dir.path());
  EXPECT_EQ(missing.err, "error: unable to open 'missing/b.sarif' for writing: "
                         "No such file or directory\n");
}

TEST(SarifFormat, RunWithoutDiagnostics) {
  testkit::RunResult r = run_child(formats::SARIF_STDERR, "", "none");
  EXPECT_EQ(r.status, 0);
  jr::Value log = sarif_check::log(r.err);
  expect_log_frame(log, "none");
  const jr::Value &run = run_of(log);
  EXPECT_EQ(run.keys(), (strings{"tool", "invocations", "artifacts", "results"}));
  EXPECT_EQ(run["invocations"][0].keys(),
            (strings{"executionSuccessful", "toolExecutionNotifications"}));
  EXPECT_TRUE(run["invocations"][0]["executionSuccessful"].boolean);
  EXPECT_EQ(run["results"].size(), 0u);
}

TEST(SarifFormat, RulesAreSharedPerOptionAndKindsGiveRuleIds) {
  jr::Value log = sarif_check::log(run_child(formats::SARIF_STDERR, "", "named").err);
  const jr::Value &run = run_of(log);
  const jr::Value &rules = run["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].keys(), (strings{"id", "helpUri"}));
  EXPECT_EQ(rules[0]["id"].text, "-Wfoo");
  EXPECT_EQ(rules[0]["helpUri"].text, "https://example.org/Wfoo");
  EXPECT_EQ(rules[1].keys(), strings{"id"});
  EXPECT_EQ(rules[1]["id"].text, "-Wbar");
  const jr::Value &results = run["results"];
  ASSERT_EQ(results.size(), 4u);
  const char *ids[] = {"-Wfoo", "-Wbar", "-Wfoo", "error"};
  const char *levels[] = {"warning", "warning", "warning", "error"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i].keys(),
              (strings{"ruleId", "level", "message", "locations"}));
    EXPECT_EQ(results[i]["ruleId"].text, ids[i]);
    EXPECT_EQ(results[i]["level"].text, levels[i]);
  }

  // Promoted by warnings-are-errors: the rule of the first kind, the level
  // of the final one.
  jr::Value werror = sarif_check::log(run_child(formats::SARIF_STDERR, "", "werror").err);
  const jr::Value &promoted = run_of(werror)["results"][0];
  EXPECT_EQ(promoted["ruleId"].text, "warning");
  EXPECT_EQ(promoted["level"].text, "error");
}

TEST(SarifFormat, LaterDiagnosticsOfAGroupAreRelatedLocations) {
  jr::Value log = sarif_check::log(run_child(formats::SARIF_STDERR, "", "group").err);
  const jr::Value &results = run_of(log)["results"];
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["message"]["text"].text, "outer");
  EXPECT_EQ(results[0].keys().back(), "relatedLocations");
  const jr::Value &related = results[0]["relatedLocations"];
  ASSERT_EQ(related.size(), 1u);
  EXPECT_EQ(related[0].keys(), strings{"message"});
  EXPECT_EQ(related[0]["message"]["text"].text, "inner note");
  EXPECT_EQ(results[1]["message"]["text"].text, "after");
  EXPECT_FALSE(results[1].has("relatedLocations"));
}

TEST(SarifFormat, CweIdsGiveTaxaAndOneTaxonomy) {
  jr::Value log = sarif_check::log(run_child(formats::SARIF_STDERR, "", "cwe").err);
  const jr::Value &run = run_of(log);
  EXPECT_EQ(run.keys(),
            (strings{"tool", "taxonomies", "invocations", "artifacts", "results"}));
  const jr::Value &taxonomy = run["taxonomies"][0];
  EXPECT_EQ(taxonomy["name"].text, "CWE");
  EXPECT_EQ(taxonomy["version"].text, "4.7");
  EXPECT_EQ(taxonomy["organization"].text, "MITRE");
  EXPECT_EQ(taxonomy["shortDescription"]["text"].text,
            "The MITRE Common Weakness Enumeration");
  ASSERT_EQ(taxonomy["taxa"].size(), 1u);
  EXPECT_EQ(taxonomy["taxa"][0]["id"].text, "476");
  EXPECT_EQ(taxonomy["taxa"][0]["helpUri"].text,
            "https://cwe.mitre.org/data/definitions/476.html");
  for (size_t i = 0; i < 2; ++i) {
    const jr::Value &taxa = run["results"][i]["taxa"];
    ASSERT_EQ(taxa.size(), 1u);
    EXPECT_EQ(taxa[0]["id"].text, "476");
    EXPECT_EQ(taxa[0]["toolComponent"]["name"].text, "cwe");
  }
}

TEST(SarifFormat, FixitsOfARelativeFileNameBringTheWorkingDirectory) {
  testkit::TempDir dir;
  jr::Value log = sarif_check::log(
      run_child(formats::SARIF_STDERR, "", "builtin", dir.path()).err);
  const jr::Value &run = run_of(log);
  EXPECT_EQ(run.keys(), (strings{"tool", "invocations", "originalUriBaseIds",
                                 "artifacts", "results"}));
  const std::string pwd = run["originalUriBaseIds"]["PWD"]["uri"].text;
  EXPECT_EQ(pwd, "file://" + dir.path() + "/");
  const jr::Value &result = run["results"][0];
  // The built-in location has no physical location.
  EXPECT_EQ(result["locations"][0].size(), 0u);
  const jr::Value &change = result["fixes"][0]["artifactChanges"][0];
  EXPECT_EQ(change["artifactLocation"]["uri"].text, "<built-in>");
  EXPECT_EQ(change["artifactLocation"]["uriBaseId"].text, "PWD");
  const jr::Value &replacement = change["replacements"][0];
  EXPECT_EQ(replacement.keys(), (strings{"deletedRegion", "insertedContent"}));
  EXPECT_EQ(replacement["insertedContent"]["text"].text, "fix\"me");
  EXPECT_EQ(run["artifacts"].size(), 0u);
}

TEST(SarifFormat, InternalErrorWritesTheLogBeforeTheProgramEnds) {
  testkit::RunResult r = run_child(formats::SARIF_STDERR, "", "ice");
  EXPECT_EQ(r.status, 4);
  jr::Value log = sarif_check::log(r.err);
  const jr::Value &run = run_of(log);
  const jr::Value &invocation = run["invocations"][0];
  EXPECT_FALSE(invocation["executionSuccessful"].boolean);
  ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
  const jr::Value &note = invocation["toolExecutionNotifications"][0];
  EXPECT_EQ(note.keys(), (strings{"locations", "message", "level"}));
  EXPECT_EQ(note["message"]["text"].text, "in step, broken");
  EXPECT_EQ(note["level"].text, "error");
  ASSERT_EQ(run["results"].size(), 1u);
  EXPECT_EQ(run["results"][0]["message"]["text"].text, "kept");

  // In the file variant the notice after the log is seen on standard error.
  testkit::TempDir dir;
  testkit::RunResult file = run_child(formats::SARIF_FILE, "out", "ice", dir.path());
  EXPECT_EQ(file.status, 4);
  EXPECT_EQ(file.err.rfind("Internal compiler error:\n", 0), 0u) << file.err;
  jr::Value written = sarif_check::log(testkit::read_file(dir / "out.sarif"));
  EXPECT_FALSE(run_of(written)["invocations"][0]["executionSuccessful"].boolean);
}

// Every diagnostic reaches the log with its own kind: an internal error
// after an earlier error (which in text gives way to the "confused" line)
// and a failed internal check after a warning.
TEST(SarifFormat, InternalErrorAfterEarlierDiagnostics) {
  struct Case {
    const char *scenario;
    const char *earlier_kind;
    const char *earlier_text;
    const char *notification;
  } cases[] = {
      {"error-ice", "error", "earlier", "in step, broken"},
      {"warning-check", "warning", "kept", "in step, at vexel/step.cc:12"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scenario);
    testkit::RunResult r = run_child(formats::SARIF_STDERR, "", c.scenario);
    EXPECT_EQ(r.status, 4);
    jr::Value log = sarif_check::log(r.err);
    const jr::Value &run = run_of(log);
    const jr::Value &invocation = run["invocations"][0];
    EXPECT_FALSE(invocation["executionSuccessful"].boolean);
    ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
    EXPECT_EQ(invocation["toolExecutionNotifications"][0]["message"]["text"].text,
              c.notification);
    ASSERT_EQ(run["results"].size(), 1u);
    EXPECT_EQ(run["results"][0]["level"].text, c.earlier_kind);
    EXPECT_EQ(run["results"][0]["message"]["text"].text, c.earlier_text);
  }
  // Text output keeps the short line.
  testkit::RunResult text = run_child(formats::TEXT, "", "error-ice");
  EXPECT_EQ(text.status, 4);
  EXPECT_EQ(text.err, "vexel: error: earlier\n"
                      "vexel: confused by earlier errors, bailing out\n");
}

TEST(SarifFormat, FatalErrorStillWritesTheLog) {
  testkit::RunResult r = run_child(formats::SARIF_STDERR, "", "fatal");
  EXPECT_EQ(r.status, 1);
  jr::Value log = sarif_check::log(r.err);
  const jr::Value &results = run_of(log)["results"];
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1]["ruleId"].text, "fatal error");
}

}  // namespace
