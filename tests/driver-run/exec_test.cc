// The command runner: program lookup, echo, pipelines, wrapper, times and
// the judgement of exit statuses and signals, with real child programs.
#include "vexel/vexel-exec.h"

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/phase_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Tests the command runner by starting the harness program as a child process, so that exit
// statuses, signals and standard error can be seen from outside. Most tests go through the
// fixture's run(), which passes harness options and command words, and then read what the stub
// programs logged through runs(). The missing-program and timing tests call run_program()
// themselves because they search another directory. Splitting the wrapper text is tested by a
// direct call to split_wrapper_words().
const std::string kit = PHASE_KIT_DIR;

class CommandRunner : public ::testing::Test {
protected:
  testkit::TempDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::string log = dir / "phase.log";

  // Options go before the "--" and the command list after it, since the harness stops reading
  // options there; a word such as --help can therefore be passed in either role.
  testkit::RunResult run(const std::vector<std::string> &options,
                         const std::vector<std::string> &words,
                         std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {EXEC_HARNESS, "-B", kit};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), words.begin(), words.end());
    testkit::RunOptions opts;
    // The caller's variables are moved in first, because this assignment replaces the whole map.
    // The log path and the C locale are added afterwards and win over entries of the same name.
    opts.env = std::move(env);
    opts.env["PHASE_STUB_LOG"] = log;
    opts.env["LC_ALL"] = "C";
    opts.cwd = dir.path();
    return testkit::run_program(argv, opts);
  }

  std::vector<testkit::PhaseRun> runs() { return testkit::read_phase_log(log); }
};

TEST_F(CommandRunner, RunsTheProgramFoundInTheSearchDirectory) {
  auto r = run({}, {"vexcomp", "-quiet", "x.c", "-o", "x.s"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].program, "vexcomp");
  EXPECT_EQ(got[0].args,
            (std::vector<std::string>{"-quiet", "x.c", "-o", "x.s"}));
  EXPECT_TRUE(testkit::file_exists(dir / "x.s"));
}

// Also checks that an empty word reaches the program as an empty argument and is not dropped.
TEST_F(CommandRunner, PipelineRunsEveryStageAndEchoesThemUnderVerbose) {
  auto r = run({"-v"}, {"vexcomp", "-o", "-", "|", "as", "", "-o", "x.o"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  // Under -v words are written bare, an empty word as two double quotes.
  EXPECT_EQ(r.err, " " + kit + "/vexcomp -o - |\n " + kit +
                       "/as \"\" -o x.o\n");
  auto got = runs();
  ASSERT_EQ(got.size(), 2u);
  // The stages of a pipeline run at the same time, so their order in the log is not fixed; the
  // runs are looked up by program name instead.
  std::map<std::string, std::vector<std::string>> by_program;
  for (auto &g : got)
    by_program[g.program] = g.args;
  EXPECT_EQ(by_program["vexcomp"], (std::vector<std::string>{"-o", "-"}));
  EXPECT_EQ(by_program["as"], (std::vector<std::string>{"", "-o", "x.o"}));
}

// An "=" , a blank or an empty word calls for double quotes, while "/", ".", "_" and "-" do not.
// Inside the quotes a double quote, a dollar sign and a backslash each get a backslash, so a"b$c\d
// is printed as "a\"b\$c\\d".
TEST_F(CommandRunner, DryRunQuotesWordsAndRunsNothing) {
  auto r = run({"-###"}, {"vexcomp", "-mfloat-abi=hard", "/usr/bin/as", "",
                          "a\"b$c\\d", "x_y-z.c", "two words"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, " " + kit +
                       "/vexcomp \"-mfloat-abi=hard\" /usr/bin/as \"\" "
                       "\"a\\\"b\\$c\\\\d\" x_y-z.c \"two words\"\n");
  EXPECT_FALSE(testkit::file_exists(log));
}

// The --help among the options sets the driver's flag, and the one among the words is only an
// argument for the program. The flag is what brings the extra newline.
TEST_F(CommandRunner, HelpPutsANewlineBeforeTheEcho) {
  auto r = run({"-v", "--help"}, {"vexcomp", "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "\n " + kit + "/vexcomp --help\n");
}

TEST_F(CommandRunner, ExitStatusesAndSignals) {
  const std::string fatal = "vexel: fatal error: ";
  // One way for the stubs to end and the judgement expected. With -pass-exit-codes the greatest
  // status of a pipeline counts, so 5 and 3 give 5; yet a first stage ended by signal 13 gives 2
  // even when the second exits with 7.
  struct Case {
    const char *what;
    std::map<std::string, std::string> env;
    std::vector<std::string> options;
    std::vector<std::string> words;
    int status;
    std::string err_start;  // "" means: nothing on standard error
    // Searched for anywhere in the output, since the signal's description stands between it and
    // err_start.
    std::string err_part;
  } cases[] = {
      {"exit 3", {{"PHASE_STUB_EXIT_VEXCOMP", "3"}}, {}, {"vexcomp"}, 1, "",
       ""},
      {"exit 3 passed on", {{"PHASE_STUB_EXIT_VEXCOMP", "3"}},
       {"-pass-exit-codes"}, {"vexcomp"}, 3, "", ""},
      {"greatest of a pipeline",
       {{"PHASE_STUB_EXIT_VEXCOMP", "5"}, {"PHASE_STUB_EXIT_AS", "3"}},
       {"-pass-exit-codes"}, {"vexcomp", "|", "as"}, 5, "", ""},
      {"terminate", {{"PHASE_STUB_SIGNAL_VEXCOMP", "15"}}, {}, {"vexcomp"}, 1,
       fatal, " signal terminated program vexcomp\ncompilation terminated.\n"},
      {"interrupt", {{"PHASE_STUB_SIGNAL_AS", "2"}}, {}, {"as", "x.s"}, 1,
       fatal, " signal terminated program as\ncompilation terminated.\n"},
      {"kill", {{"PHASE_STUB_SIGNAL_VEXCOMP", "9"}}, {"-pass-exit-codes"},
       {"vexcomp"}, 1, fatal, " signal terminated program vexcomp\n"},
      {"segmentation fault", {{"PHASE_STUB_SIGNAL_VEXCOMP", "11"}}, {},
       {"vexcomp"}, 4, "vexel: internal compiler error: ",
       " signal terminated program vexcomp\n"},
      {"broken pipe", {{"PHASE_STUB_SIGNAL_VEXCOMP", "13"}}, {}, {"vexcomp"},
       2, "", ""},
      {"broken pipe passed on", {{"PHASE_STUB_SIGNAL_VEXCOMP", "13"},
                                 {"PHASE_STUB_EXIT_AS", "7"}},
       {"-pass-exit-codes"}, {"vexcomp", "|", "as"}, 2, "", ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto r = run(c.options, c.words, c.env);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err_start.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
  }
}

// The search directory is empty and the command search path is left as it is, so no program named
// vexcomp may be installed there.
TEST_F(CommandRunner, MissingProgramIsFatal) {
  testkit::TempDir empty;
  std::vector<std::string> argv = {EXEC_HARNESS, "-B", empty.path(), "--",
                                   "vexcomp", "x.c"};
  auto r = testkit::run_program(argv);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vexel: fatal error: cannot execute 'vexcomp': execvp: No such "
            "file or directory\ncompilation terminated.\n");
}

TEST_F(CommandRunner, WrapperRunsInFrontOfTheLookedUpProgram) {
  // The wrapper program itself comes from the command search path.
  testkit::TempDir bin;
  std::string wlog = dir / "wrapper.log";
  // In the script $1 is --flag and $2 the path of the looked-up program, so the log shows the
  // wrapper's own path followed by all the words it was given.
  testkit::write_file(bin / "tool",
                      "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$WLOG\"\n"
                      "exec \"$2\" \"$@\"\n",
                      0755);
  auto r = run({"-wrapper", "tool,--flag"}, {"vexcomp", "x.c"},
               {{"WLOG", wlog},
                {"PATH", bin.path() + ":/usr/bin:/bin"}});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::read_file(wlog),
            bin / "tool" + "\n--flag\n" + kit + "/vexcomp\nx.c\n");
}

// Leading commas and runs of commas count as one separator, but a comma at the end leaves an empty
// last word: ",a,,b," gives a, b and "".
TEST(WrapperWords, CommasSeparate) {
  struct Case {
    const char *text;
    std::vector<std::string> words;
  } cases[] = {
      {"tool,--flag", {"tool", "--flag"}},
      {",a,,b,", {"a", "b", ""}},
      {"a,,,b", {"a", "b"}},
      {",,,tool", {"tool"}},
      {"tool", {"tool"}},
  };
  for (auto &c : cases)
    EXPECT_EQ(split_wrapper_words(c.text), c.words) << c.text;
}

TEST_F(CommandRunner, TimesGoToStandardErrorAndTheTimesFile) {
  testkit::TempDir progs;
  // Enough work to show in the child's resource usage.
  testkit::write_file(progs / "burner",
                      "#!/bin/sh\ni=0\nwhile [ $i -lt 300000 ]; do "
                      "i=$((i+1)); done\n",
                      0755);
  // Both kinds of time report are asked for at once. Standard error gets the program name and two
  // times with two decimals, without the arguments; the file gets the times first and then the
  // whole command.
  std::string times = dir / "times";
  std::vector<std::string> argv = {EXEC_HARNESS, "-B", progs.path(), "-time",
                                   "-time=" + times, "--", "burner",
                                   "two words", "q\"$"};
  auto r = testkit::run_program(argv);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex("# burner [0-9]+\\.[0-9]{2} "
                                                 "[0-9]+\\.[0-9]{2}\n")))
      << r.err;
  std::string line = testkit::read_file(times);
  // After both levels of escaping, the pattern asks for the word q"$ to be written as "q\"\$", in
  // the same quoting as a dry run.
  EXPECT_TRUE(std::regex_match(
      line, std::regex("[0-9.e+-]+ [0-9.e+-]+ burner \"two words\" "
                       "\"q\\\\\"\\\\\\$\"\n")))
      << line;
}

}  // namespace
