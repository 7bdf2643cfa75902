// -freport-bug: a compiler proper that ends with an internal error is run
// again, and a reproducible crash leaves one report file.
#include "driver_fixture.h"

#include "vexel/kit/phase_log.h"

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
  if [ "$a" = -E ]; then echo "int a; /* preprocessed */"; exit 0; fi
done
echo "assembly of run"
if [ -n "$CRASH_ONCE" ] && [ "$runs" -gt 1 ]; then exit 0; fi
if [ -n "$VARY_ERRORS" ]; then
  echo "a.c:1:1: internal compiler error: run $runs" >&2
else
  echo "a.c:1:1: internal compiler error: in frobnicate" >&2
fi
exit 4
)";

class ReportBug : public driver_extra::DriverFixture {
protected:
  void SetUp() override {
    DriverFixture::SetUp();
    add_program("vexcomp", crashing_compiler);
  }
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
  ASSERT_EQ(runs.size(), 5u);
  const std::string crashed = runs[0];
  EXPECT_NE(crashed.find(" -o "), std::string::npos);
  EXPECT_EQ(crashed.find("-frandom-seed=0"), std::string::npos);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(runs[k], runs[1]);
    EXPECT_NE(runs[k].find(" -o - "), std::string::npos) << runs[k];
    EXPECT_EQ(runs[k].substr(runs[k].size() - 30),
              " -frandom-seed=0 -fdump-noaddr");
  }
  EXPECT_EQ(runs[4], runs[1] + " -E");

  // Error output and configuration as comments, the command line, then the
  // preprocessed source.
  std::string text = testkit::read_file(report);
  std::vector<std::string> lines = driver_extra::lines_of(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "// Target: armv7-sorvik-linux-musleabihf");
  size_t comment_end = 0;
  while (comment_end < lines.size() && lines[comment_end].rfind("// ", 0) == 0)
    ++comment_end;
  ASSERT_LT(comment_end, lines.size());
  EXPECT_EQ(lines[comment_end - 1],
            "// a.c:1:1: internal compiler error: in frobnicate");
  std::string tail = text.substr(text.find("\n\n//"));
  std::string program = runs[1].substr(0, runs[1].find(' '));
  EXPECT_EQ(tail, "\n\n// " + progs.path() + "/vexcomp " + runs[1] +
                      "\n\nint a; /* preprocessed */\n");
  (void)program;
}

TEST_F(ReportBug, NoReproduction) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string stdin_data;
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

}  // namespace
