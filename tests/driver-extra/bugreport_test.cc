// -freport-bug: a compiler proper that ends with an internal error is run
// again, and a reproducible crash leaves one report file.
#include "driver_fixture.h"

#include "vexel/kit/phase_log.h"
#include "vexel/vexel-bugreport.h"

namespace {

using driver_extra::count_of;
using driver_extra::list_dir;

// A compiler proper that crashes with exit code 4 (unless it only
// preprocesses).  CRASH_ONCE: only the first run crashes.  VARY_ERRORS: the
// error text differs from run to run.
const char crashing_compiler[] = R"(
{ printf 'run'; printf ' %s' "$@"; printf '\n'; } >> "$LOG"
runs=$(grep -c '^run' "$LOG")
for a in "$@"; do
  if [ "$a" = -E ]; then
    [ -n "$KILL_PREPROCESS" ] && kill -SEGV $$
    echo "int a; /* preprocessed */"; exit 0
  fi
done
echo "assembly of run"
if [ -n "$CRASH_ONCE" ] && [ "$runs" -gt 1 ]; then exit 0; fi
if [ -n "$LONG_ERROR" ]; then
  printf 'a.c:1:1: internal compiler error: %0300d\n' 7 >&2
elif [ -n "$VARY_ERRORS" ]; then
  echo "a.c:1:1: internal compiler error: run $runs" >&2
else
  echo "a.c:1:1: internal compiler error: in frobnicate" >&2
fi
exit 4
)";

// The script is installed under the compiler proper's name in the test's own program directory.
// That directory comes first in the -B search, so the script runs instead of the kit's vexcomp,
// while the kit still supplies the other phase programs.
class ReportBug : public driver_extra::DriverFixture {
protected:
  void SetUp() override {
    DriverFixture::SetUp();
    add_program("vexcomp", crashing_compiler);
  }
  // The script logs each run as "run" followed by a space and each argument. Cutting four
  // characters leaves the arguments alone, so "run -c a.c" becomes "-c a.c", and two runs can be
  // compared as plain strings.
  std::vector<std::string> compiler_runs() {
    std::vector<std::string> runs;
    for (const std::string &line : log_lines())
      if (line.rfind("run ", 0) == 0)
        runs.push_back(line.substr(4));
    return runs;
  }
};

TEST_F(ReportBug, ReproducedCrashLeavesOneReport) {
  testkit::RunResult r = vexel({"-freport-bug", "-c", "a.c"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);

  // The listing covers the whole TMPDIR, so a size of 1 also shows that the outputs and error
  // texts of the reruns were deleted.
  std::vector<std::string> files = list_dir(tmp.path());
  ASSERT_EQ(files.size(), 1u) << r.err;
  std::string report = tmp / files[0];
  EXPECT_EQ(report.substr(report.size() - 4), ".out");
  EXPECT_NE(r.err.find("Preprocessed source stored into " + report +
                       " file, please attach this to your bugreport.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("not reproducible"), std::string::npos);

  // The crash, three reruns and the preprocessing run.
  std::vector<std::string> runs = compiler_runs();
  // Fatal, because the lines below index runs 0 to 4 in the order in which the script logged them.
  ASSERT_EQ(runs.size(), 5u);
  const std::string crashed = runs[0];
  EXPECT_NE(crashed.find(" -o "), std::string::npos);
  // The options that make runs comparable belong to the reruns. The first run keeps its ordinary
  // command and its output file, while the reruns send their output to standard output with "-o
  // -".
  EXPECT_EQ(crashed.find("-frandom-seed=0"), std::string::npos);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(runs[k], runs[1]);
    EXPECT_NE(runs[k].find(" -o - "), std::string::npos) << runs[k];
    // The expected ending is 30 characters long, 16 for the seed option and 14 for the dump
    // option, each with its leading space. The two options must therefore be the last words of the
    // command.
    EXPECT_EQ(runs[k].substr(runs[k].size() - 30),
              " -frandom-seed=0 -fdump-noaddr");
  }
  // Preprocessing repeats the rerun command and appends -E, so the stored source comes from the
  // same options as the reproduced crash.
  EXPECT_EQ(runs[4], runs[1] + " -E");

  // Error output and configuration as comments, the command line, then the
  // preprocessed source.
  std::string text = testkit::read_file(report);
  std::vector<std::string> lines = driver_extra::lines_of(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "// Target: armv7-sorvik-linux-musleabihf");
  // Counts the leading lines that start with "// " and stops at the blank line after them. The
  // line before that point is the last of the configuration and error block, which is where the
  // compiler's own message must stand.
  size_t comment_end = 0;
  while (comment_end < lines.size() && lines[comment_end].rfind("// ", 0) == 0)
    ++comment_end;
  ASSERT_LT(comment_end, lines.size());
  EXPECT_EQ(lines[comment_end - 1],
            "// a.c:1:1: internal compiler error: in frobnicate");
  // The comment block has no blank line inside it, so the first match is the gap between that
  // block and the command line. Everything from there on is compared exactly, including the blank
  // line before the preprocessed source and the end of the file. The command shown is that of a
  // rerun, not of the first run.
  std::string tail = text.substr(text.find("\n\n//"));
  std::string program = runs[1].substr(0, runs[1].find(' '));
  EXPECT_EQ(tail, "\n\n// " + progs.path() + "/vexcomp " + runs[1] +
                      "\n\nint a; /* preprocessed */\n");
  (void)program;
}

TEST_F(ReportBug, LongErrorLineIsOneCommentLine) {
  testkit::RunResult r =
      vexel({"-freport-bug", "-c", "a.c"}, {{"LONG_ERROR", "1"}});
  std::vector<std::string> files = list_dir(tmp.path());
  ASSERT_EQ(files.size(), 1u) << r.err;
  std::string text = testkit::read_file(tmp / files[0]);
  // The script prints 7 zero-padded to 300 digits, which gives 299 zeros and the 7. With the
  // message in front, the line is 334 characters long before the "// " is added.
  std::string line = "// a.c:1:1: internal compiler error: " +
                     std::string(299, '0') + "7\n";
  // The searched text runs from the comment prefix to the newline, so a second prefix or a line
  // break inserted inside the long line would make the count 0.
  EXPECT_EQ(count_of(text, line), 1u) << text;
}

TEST_F(ReportBug, PreprocessingKilledBySignalKeepsNoReport) {
  // A run killed by a signal has no exit code: it is not a success.
  testkit::RunResult r =
      vexel({"-freport-bug", "-c", "a.c"}, {{"KILL_PREPROCESS", "1"}});
  EXPECT_EQ(r.status, 1);
  // The script kills itself only when it sees -E, so the crash and the three reruns go as usual
  // and the fifth run is the one that dies.
  EXPECT_EQ(compiler_runs().size(), 5u);
  EXPECT_EQ(r.err.find("Preprocessed source stored"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("not reproducible"), std::string::npos);
  // The report must be gone as well, although the crash itself was reproduced.
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST_F(ReportBug, NoReproduction) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string stdin_data;
    // With CRASH_ONCE the second run exits with 0 and ends the attempt, giving 2 runs. With
    // VARY_ERRORS the crash and all three reruns happen, giving 4, but their texts "run 2", "run
    // 3" and "run 4" differ, so no preprocessing run follows. A count of 1 means that no rerun was
    // tried, and then no notice is printed either.
    size_t runs;           // compiler runs expected
    bool not_reproducible; // the notice is printed
  } cases[] = {
      {"crash once", {"-freport-bug", "-c", "a.c"}, {{"CRASH_ONCE", "1"}}, "",
       2, true},
      {"errors differ", {"-freport-bug", "-c", "a.c"},
       {{"VARY_ERRORS", "1"}}, "", 4, true},
      {"time report", {"-freport-bug", "-ftime-report", "-c", "a.c"}, {}, "",
       1, false},
      {"standard input", {"-freport-bug", "-x", "c", "-c", "-", "-o", "s.o"},
       {}, "int s;\n", 1, false},
      {"no -freport-bug", {"-c", "a.c"}, {}, "", 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The script appends to this log and takes its run number from the lines in it. With a log
    // left over from the case before, the first run would count itself as a later one, and
    // CRASH_ONCE would not crash at all.
    testkit::remove_tree(log);
    testkit::RunResult r = vexel(c.args, c.env, {}, c.stdin_data);
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(compiler_runs().size(), c.runs) << r.err;
    EXPECT_EQ(count_of(r.err, "The bug is not reproducible, so it is likely "
                              "a hardware or OS problem.\n"),
              c.not_reproducible ? 1u : 0u)
        << r.err;
    EXPECT_EQ(r.err.find("Preprocessed source stored"), std::string::npos);
    EXPECT_TRUE(list_dir(tmp.path()).empty());
  }
}

TEST_F(ReportBug, CompilerKilledBySignalIsNotRerun) {
  // The kit's own compiler proper, killed by SIGSEGV: an internal error of
  // the driver's run, not an exit code 4, so nothing is rerun.
  testkit::remove_tree(progs / "vexcomp");
  testkit::RunResult r =
      vexel({"-freport-bug", "-c", "a.c"}, {{"PHASE_STUB_SIGNAL_VEXCOMP", "11"}});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("signal terminated program vexcomp"), std::string::npos)
      << r.err;
  std::vector<testkit::PhaseRun> runs =
      testkit::read_phase_log(work / "kit.log");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "vexcomp");
  EXPECT_EQ(r.err.find("reproducible"), std::string::npos);
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST(ReportBugFiles, SameContents) {
  testkit::TempDir dir;
  std::string big(10000, 'x');
  std::string big_changed = big;
  // The change keeps the size at 10000 bytes, so a comparison that looks at the sizes or only at
  // the start of the files would miss it.
  big_changed[5000] = 'y';
  struct Case {
    const char *name;
    // Only tested for null; the contents of the file come from a_text.
    const char *a;  // null: the file does not exist
    std::string a_text;
    std::string b_text;
    bool same;
  } cases[] = {
      {"both empty", "", "", "", true},
      {"equal", "", "int a;\n", "int a;\n", true},
      {"same size, other bytes", "", "int a;\n", "int b;\n", false},
      {"other size", "", "int a;\n", "int a;\n\n", false},
      {"equal beyond one block", "", big, big, true},
      {"differ in the third block", "", big, big_changed, false},
      {"missing file", nullptr, "", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string a = dir / "a", b = dir / "b";
    // The file of the previous case would otherwise still be there when this case wants it
    // missing.
    testkit::remove_tree(a);
    if (c.a)
      testkit::write_file(a, c.a_text);
    testkit::write_file(b, c.b_text);
    // Asked in both orders, since the answer must not depend on which file comes first. A missing
    // file differs even from an empty one, whether it is the first or the second argument.
    EXPECT_EQ(files_have_same_contents(a.c_str(), b.c_str()), c.same);
    EXPECT_EQ(files_have_same_contents(b.c_str(), a.c_str()), c.same);
  }
}

TEST(ReportBugFiles, LinesAsComments) {
  testkit::TempDir dir;
  // A line longer than the usual small read buffer must get its prefix once, at its start.
  std::string long_line(300, 'z');
  struct Case {
    std::string source;
    // A prefix appears only where a line begins: an empty source gives an empty result, a final
    // newline starts no further comment, and a missing final newline is not added.
    std::string expected;
  } cases[] = {
      {"", ""},
      {"a\nb\n", "// a\n// b\n"},
      {"no newline", "// no newline"},
      {"\n\n", "// \n// \n"},
      {long_line + "\nnext\n", "// " + long_line + "\n// next\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source.substr(0, 20));
    testkit::write_file(dir / "src", c.source);
    // Longer than some of the expected results, so text left over from an overwrite without
    // truncation would show.
    testkit::write_file(dir / "dst", "old contents that go\n");
    prefix_file_lines_as_comments((dir / "src").c_str(), (dir / "dst").c_str());
    EXPECT_EQ(testkit::read_file(dir / "dst"), c.expected);
  }
  // Without a source nothing is written, not even the truncation.
  testkit::write_file(dir / "dst", "kept\n");
  prefix_file_lines_as_comments((dir / "missing").c_str(),
                                (dir / "dst").c_str());
  EXPECT_EQ(testkit::read_file(dir / "dst"), "kept\n");
}

}  // namespace
