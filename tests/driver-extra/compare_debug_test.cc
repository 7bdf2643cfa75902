// -fcompare-debug: the second compilation with its own options and the
// comparison of the two final-insns dumps.
#include "driver_fixture.h"

#include <regex>

namespace {

using driver_extra::count_of;
using driver_extra::list_dir;

// A compiler proper that writes its output and the dump it is asked for.
// DUMP_MODE chooses what the second run (-fcompare-debug-second) dumps:
// same, differ (same length), longer, empty (both empty) or none (removes the file).
const char compiler_script[] = R"(
second=0; out=; dump=; prev=
for a in "$@"; do
  case "$a" in
    -fcompare-debug-second) second=1;;
    -fdump-final-insns=*) dump="${a#-fdump-final-insns=}";;
  esac
  [ "$prev" = "-o" ] && out="$a"
  prev="$a"
done
{ printf 'run'; printf ' %s' "$@"; printf '\n'; } >> "$LOG"
printf 'opts %s\n' "$COLLECT_VEXEL_OPTIONS" >> "$LOG"
[ -n "$out" ] && [ "$out" != /dev/null ] && echo asm > "$out"
if [ -n "$dump" ]; then
  case "$DUMP_MODE:$second" in
    empty:*) : > "$dump";;
    differ:1) echo dumq > "$dump";;
    longer:1) echo dump-and-more > "$dump";;
    none:1) rm -f "$dump";;
    *) echo dump > "$dump";;
  esac
fi
[ "$FAIL_SECOND" = 1 ] && [ $second = 1 ] && exit 1
exit 0
)";

// One run of the compiler script, put together from two log lines: the arguments from the "run"
// line and the value of COLLECT_VEXEL_OPTIONS from the "opts" line after it.
struct CompilerRun {
  std::vector<std::string> args;
  std::string opts;
  bool second;  // -fcompare-debug-second is among the arguments
  // Compares whole arguments, so "-w" is not found inside a longer option.
  bool has(const std::string &word) const {
    for (const std::string &a : args)
      if (a == word)
        return true;
    return false;
  }
  // Gives the argument that follows the first occurrence of the word, as in "-o" and its file. The
  // result is empty when the word is absent or is the last argument.
  std::string after(const std::string &word) const {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == word)
        return args[i + 1];
    return "";
  }
  // Returns the whole argument, prefix included, so an empty result can only mean that none was
  // found.
  std::string with_prefix(const std::string &prefix) const {
    for (const std::string &a : args)
      if (a.rfind(prefix, 0) == 0)
        return a;
    return "";
  }
};

class CompareDebug : public driver_extra::DriverFixture {
protected:
  void SetUp() override {
    DriverFixture::SetUp();
    add_program("vexcomp", compiler_script);
  }

  // Rebuilds the runs in the order in which they were logged. The script writes both of its lines
  // before it exits, so with one compiler running at a time each "opts" line belongs to the latest
  // "run" line.
  std::vector<CompilerRun> compiler_runs() {
    std::vector<CompilerRun> runs;
    for (const std::string &line : log_lines()) {
      if (line.rfind("run", 0) == 0) {
        CompilerRun r;
        // A run without arguments is logged as the bare word "run", which is too short for
        // substr(4).
        std::string rest = line.size() > 4 ? line.substr(4) : "";
        size_t p = 0;
        // Splits at single spaces: "-c a.c" gives "-c" with p moving to 3, then "a.c", where no
        // further space is found and the loop ends. An argument that itself contains a space would
        // come out as two, because the log does not quote.
        while (p <= rest.size() && !rest.empty()) {
          size_t q = rest.find(' ', p);
          r.args.push_back(rest.substr(p, q == std::string::npos ? q : q - p));
          if (q == std::string::npos)
            break;
          p = q + 1;
        }
        r.second = r.has("-fcompare-debug-second");
        runs.push_back(r);
      } else if (line.rfind("opts ", 0) == 0 && !runs.empty()) {
        // Attached to the run pushed last; an "opts" line with no run before it is ignored.
        runs.back().opts = line.substr(5);
      }
    }
    return runs;
  }
};

TEST_F(CompareDebug, SecondRunGetsItsOwnOptionsAndEqualDumpsPass) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Without a text of its own the second run gets -gtoggle. A text after the equals sign, or in
    // the environment variable, replaces that default instead of adding to it, so each case checks
    // for one option and against the other.
    const char *extra;      // option the second run must have
    const char *not_extra;  // option it must not have
  } cases[] = {
      {"option", {"-fcompare-debug", "-c", "a.c"}, {}, "-gtoggle", "-O0"},
      {"option text", {"-fcompare-debug=-O0", "-c", "a.c"}, {}, "-O0",
       "-gtoggle"},
      {"environment", {"-c", "a.c"}, {{"VEXEL_COMPARE_DEBUG", "1"}},
       "-gtoggle", "-O0"},
      {"environment text", {"-c", "a.c"}, {{"VEXEL_COMPARE_DEBUG", "-O0"}},
       "-O0", "-gtoggle"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both logs outlive a driver run, and the counts below must cover this case alone.
    testkit::remove_tree(log);
    testkit::remove_tree(work / "kit.log");
    testkit::RunResult r = vexel(c.args, c.env);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<CompilerRun> runs = compiler_runs();
    ASSERT_EQ(runs.size(), 2u);
    const CompilerRun &first = runs[0], &second = runs[1];
    EXPECT_FALSE(first.second);
    EXPECT_TRUE(second.second);
    // The extra option must not leak into the first run, whose result is the object the user asked
    // for.
    EXPECT_FALSE(first.has(c.extra));
    EXPECT_TRUE(second.has(c.extra));
    EXPECT_FALSE(second.has(c.not_extra));
    // The second run writes nothing that counts and warns about nothing.
    EXPECT_TRUE(second.has("-w"));
    EXPECT_FALSE(first.has("-w"));
    // Its output is thrown away, and it stops at the assembler source.
    EXPECT_EQ(second.after("-o"), "/dev/null");
    // The first run's output goes to a temporary file in TMPDIR, from which the assembler makes
    // a.o.
    EXPECT_EQ(first.after("-o").substr(0, tmp.path().size()), tmp.path());
    // One assembler run for two compilations: only the first one's output is assembled.
    EXPECT_EQ(driver_extra::count_of(testkit::read_file(work / "kit.log"),
                                     "program as\n"),
              1u);
    // Both compilations get the same seed, and their own dump names.
    EXPECT_NE(first.with_prefix("-frandom-seed="), "");
    EXPECT_EQ(first.with_prefix("-frandom-seed="),
              second.with_prefix("-frandom-seed="));
    std::string d1 = first.with_prefix("-fdump-final-insns=");
    std::string d2 = second.with_prefix("-fdump-final-insns=");
    EXPECT_NE(d1, "");
    EXPECT_NE(d2, "");
    // With a shared name the second dump would overwrite the first, and the comparison would then
    // see a single file.
    EXPECT_NE(d1, d2);
    // Each child sees the switch set of its own run.
    EXPECT_EQ(first.opts.find("'-fcompare-debug-second'"), std::string::npos);
    EXPECT_NE(second.opts.find("'-fcompare-debug-second'"), std::string::npos)
        << second.opts;
    EXPECT_TRUE(testkit::file_exists(work / "a.o"));
    // After a successful comparison both dumps are deleted along with the other temporaries.
    EXPECT_TRUE(list_dir(tmp.path()).empty());
  }
}

TEST_F(CompareDebug, DifferentDumpsFailTheInput) {
  struct Case {
    // Passed to the script as DUMP_MODE. For "differ" the dumps are "dump" and "dumq", both 5
    // bytes with the newline, so only their contents tell them apart. For "longer" they have 5 and
    // 14 bytes, and the message names the length.
    const char *mode;
    const char *message;  // expected error line, or null for success
  } cases[] = {
      {"same", nullptr},
      {"empty", nullptr},  // empty files cannot be mapped: read as streams
      {"differ", "vexel: error: a.c: '-fcompare-debug' failure\n"},
      {"longer", "vexel: error: a.c: '-fcompare-debug' failure (length)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    testkit::remove_tree(log);
    // Each case starts without the object that an earlier one may have left.
    testkit::remove_tree(work / "a.o");
    testkit::RunResult r =
        vexel({"-fcompare-debug", "-c", "a.c"}, {{"DUMP_MODE", c.mode}});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(compiler_runs().size(), 2u);
    if (!c.message) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      // The whole error output is compared, so a difference must be reported exactly once and with
      // nothing beside it.
      EXPECT_EQ(r.err, c.message);
    }
    EXPECT_TRUE(list_dir(tmp.path()).empty());
  }
}

TEST_F(CompareDebug, SaveTempsKeepsBothDumpsBesideTheInput) {
  testkit::RunResult r = vexel({"-fcompare-debug", "-save-temps", "-c", "a.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The second run's names carry ".gk" before the suffix of the input, so the two dumps can stand
  // side by side in the working directory.
  EXPECT_EQ(testkit::read_file(work / "a.c.gkd"), "dump\n");
  EXPECT_EQ(testkit::read_file(work / "a.gk.c.gkd"), "dump\n");
  // The second run keeps its own preprocessed file, but writes no assembler
  // source or object of its own.
  EXPECT_TRUE(testkit::file_exists(work / "a.gk.i"));
  EXPECT_FALSE(testkit::file_exists(work / "a.gk.s"));
  EXPECT_TRUE(testkit::file_exists(work / "a.o"));
}

TEST_F(CompareDebug, MissingSecondDumpIsReported) {
  // The script deletes the second dump but still exits with 0, so the missing file is noticed only
  // when the driver asks for its length.
  testkit::RunResult r =
      vexel({"-fcompare-debug", "-c", "a.c"}, {{"DUMP_MODE", "none"}});
  EXPECT_EQ(r.status, 1);
  // The dump has a temporary name, hence the pattern. regex_match must cover the whole text, and
  // the dot does not match a newline, so this also requires that nothing else was printed.
  std::regex expected(
      "vexel: error: a\\.c: could not determine length of compare-debug "
      "file .*\\.gkd\n");
  EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

TEST_F(CompareDebug, FailingRecompilationIsAnErrorAndTheDumpsAreStillCompared) {
  // The script writes its dump before it exits with 1, so there are two dumps to compare even
  // though the second run failed. The expected text fixes the order of the two errors.
  testkit::RunResult r = vexel({"-fcompare-debug", "-c", "a.c"},
                               {{"FAIL_SECOND", "1"}, {"DUMP_MODE", "differ"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vexel: error: during '-fcompare-debug' recompilation\n"
            "vexel: error: a.c: '-fcompare-debug' failure\n");
}

TEST_F(CompareDebug, FailureStopsTheLinkButNotTheOtherInputs) {
  // The first input's dumps differ in every run; the second input is still
  // compiled twice, and no link follows.
  testkit::RunResult r =
      vexel({"-fcompare-debug", "a.c", "b.c"}, {{"DUMP_MODE", "differ"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count_of(r.err, "'-fcompare-debug' failure"), 2u) << r.err;
  EXPECT_NE(r.err.find("a.c: '-fcompare-debug' failure"), std::string::npos);
  EXPECT_NE(r.err.find("b.c: '-fcompare-debug' failure"), std::string::npos);
  // Two inputs, each compiled twice.
  EXPECT_EQ(compiler_runs().size(), 4u);
  // The kit's linker would leave a "program linkgather" entry in this log. The existence test
  // comes first so that the log is read only if some kit program wrote one.
  EXPECT_FALSE(testkit::file_exists(work / "kit.log") &&
               testkit::read_file(work / "kit.log").find("program linkgather") !=
                   std::string::npos);
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST_F(CompareDebug, VerboseNotesTheRecompilationAndTheComparison) {
  testkit::RunResult r = vexel({"-v", "-fcompare-debug", "-c", "a.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t recompiling = r.err.find("vexel: note: recompiling with '-fcompare-debug'\n");
  size_t comparing = r.err.find("vexel: note: comparing final insns dumps\n");
  ASSERT_NE(recompiling, std::string::npos) << r.err;
  // Checked before the order, because npos is the largest size_t and a missing second note would
  // pass the comparison below.
  ASSERT_NE(comparing, std::string::npos);
  EXPECT_LT(recompiling, comparing);
}

TEST_F(CompareDebug, OffOrSecondOnlyCompilesOnce) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // When the command line itself asks for the second compilation, the single run gets -gtoggle
    // and a dump file, as the second of a pair would. In the other cases, including an empty
    // variable and "0", it gets neither.
    bool second;  // the one run is a second run
  } cases[] = {
      {"negative form beats the environment",
       {"-fno-compare-debug", "-c", "a.c"}, {{"VEXEL_COMPARE_DEBUG", "1"}},
       false},
      {"environment 0", {"-c", "a.c"}, {{"VEXEL_COMPARE_DEBUG", "0"}}, false},
      {"environment empty", {"-c", "a.c"}, {{"VEXEL_COMPARE_DEBUG", ""}},
       false},
      {"second compilation only",
       {"-fcompare-debug", "-fcompare-debug-second", "-c", "a.c"}, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::remove_tree(log);
    testkit::RunResult r = vexel(c.args, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<CompilerRun> runs = compiler_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].has("-gtoggle"), c.second);
    EXPECT_EQ(runs[0].with_prefix("-fdump-final-insns=") != "", c.second);
  }
}

}  // namespace
