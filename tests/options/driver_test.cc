// The driver decodes its command line and reports decoding problems before
// it runs anything.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts the driver as a child process with prepared command lines and checks its exit status and
// standard error. The tests share no state, only the substring search here. Command lines without
// an input file are expected to end with status 1 even if the option merely draws a warning, so
// the text is what tells the cases apart. Tests that need an input write x.c to a temporary
// directory and run there, so that the relative name resolves.
bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(DriverDecoding, ReportedProblems) {
  // All pieces in messages must occur, in whatever order. A piece ending in a newline also pins
  // the end of the note: 'sometimes' gets the three values and no hint, while the near miss 'nevr'
  // must get 'never'.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } cases[] = {
      {{"-o"}, {"error: missing filename after '-o'"}},
      {{"-fdiagnostics-color=nevr"},
       {"error: unrecognized argument in option '-fdiagnostics-color=nevr'",
        "note: valid arguments to '-fdiagnostics-color=' are: always auto "
        "never; did you mean 'never'?"}},
      {{"-fdiagnostics-urls=sometimes"},
       {"error: unrecognized argument in option '-fdiagnostics-urls=sometimes'",
        "note: valid arguments to '-fdiagnostics-urls=' are: always auto "
        "never\n"}},
      {{"-Wframe-larger-than=1kb"},
       {"error: argument to '-Wframe-larger-than=' should be a non-negative "
        "integer optionally followed by a size unit"}},
      {{"-Wstrict-aliasing=7"},
       {"error: argument to '-Wstrict-aliasing=' is not between 0 and 3"}},
      {{"-fkeep-inline-dllexport"},
       {"error: command-line option '-fkeep-inline-dllexport' is not "
        "supported by this configuration"}},
      {{"-quiet"}, {"error: unrecognized command-line option '-quiet'"}},
      {{"-fmudflap"}, {"warning: switch '-fmudflap' is no longer supported"}},
      {{"-static-libmpx"},
       {"warning: switch '-static-libmpx' is no longer supported"}},
      {{"-fcheck-pointer-bounds"},
       {"warning: switch '-fcheck-pointer-bounds' is no longer supported"}},
      {{"-fchkp-use-wrappers"},
       {"warning: switch '-fchkp-use-wrappers' is no longer supported"}},
      {{"-gstabs+"}, {"warning: switch '-gstabs+' is no longer supported"}},
      // Spellings of later releases are no options here.
      {{"-fdeps-format=p1689r5"},
       {"error: unrecognized command-line option '-fdeps-format=p1689r5'"}},
      {{"-fno-profile-use=/p"},
       {"error: unrecognized command-line option '-fno-profile-use=/p'"}},
      {{"--param=sms-min-sc=3"},
       {"error: argument to '--param=sms-min-sc=' is not between 1 and 2"}},
      {{"-I"}, {"error: missing path after '-I'"}},
      // Lists of values: the culprit is found again for the message.
      {{"-Wbidi-chars=any,none"},
       {"error: invalid argument in option '-Wbidi-chars=any,none'",
        "note: 'any' is mutually exclusive with 'none' and cannot be "
        "specified together"}},
      {{"-Wbidi-chars=ucn,unpaired,ucn"},
       {"error: invalid argument in option '-Wbidi-chars=ucn,unpaired,ucn'",
        "note: 'ucn' specified multiple times in the same option"}},
      {{"-Wbidi-chars=any,bogus"},
       {"error: argument 'bogus' to '-Wbidi-chars' not recognized",
        "note: valid arguments to '-Wbidi-chars=' are: any none ucn "
        "unpaired\n"}},
      {{"-fsanitize-coverage=trace-pc,,trace-cmp"},
       {"error: unrecognized argument in option "
        "'-fsanitize-coverage=trace-pc,,trace-cmp'",
        "note: valid arguments to '-fsanitize-coverage=' are: trace-cmp "
        "trace-pc\n"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {VEXEL_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // An entry needs at least one argument, since the first one labels its failures.
    SCOPED_TRACE(c.args[0]);
    auto r = testkit::run_program(argv);
    // The status counts only after a normal exit; ASSERT leaves the whole test, so later entries
    // are then not tried.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    for (const auto &m : c.messages)
      EXPECT_TRUE(has(r.err, m)) << r.err;
  }
}

TEST(DriverDecoding, SilentForms) {
  // The negative form of a removed option and ignored options say nothing;
  // only the missing input is reported.
  for (const char *word : {"-fno-mudflap", "-fstrength-reduce"}) {
    auto r = testkit::run_program({VEXEL_BIN, word});
    EXPECT_EQ(r.status, 1);
    // Comparing the whole text makes one added warning line fail, where a substring search would
    // let it pass.
    EXPECT_EQ(r.err, "vexel: fatal error: no input files\n"
                     "compilation terminated.\n")
        << word;
  }
}

// "-fdiagnostics-color" alone stands for "=always" and its "no-" form for
// "=never"; the last word counts.
TEST(DriverDecoding, BareColourSwitch) {
  // Bold red, then clear to the end of the line, directly before the word; -fzzz below is no
  // option and provokes the error to colour.
  const std::string red_error = "\x1b[01;31m\x1b[Kerror: ";
  auto on = testkit::run_program({VEXEL_BIN, "-fdiagnostics-color", "-fzzz"});
  EXPECT_TRUE(has(on.err, red_error)) << on.err;
  auto off = testkit::run_program(
      {VEXEL_BIN, "-fdiagnostics-color=always", "-fno-diagnostics-color",
       "-fzzz"});
  // This looks for the start of any escape sequence. The next check demands the plain error line,
  // so empty output cannot pass.
  EXPECT_FALSE(has(off.err, "\x1b[")) << off.err;
  EXPECT_TRUE(has(off.err, "vexel: error: unrecognized command-line option "
                           "'-fzzz'"))
      << off.err;
}

// A size limit beyond the range means no limit: no error, and the compiler
// gets the words as given (the negative form as its all-ones alias).
TEST(DriverDecoding, SizeLimitsBeyondTheRangeAreAccepted) {
  testkit::TempDir dir;
  testkit::write_file(dir / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = dir.path();
  // Both sizes exceed 64 bits: the first is above 18446744073709551615, and 17EiB is 17 * 2^60
  // where 2^64 is 16EiB.
  auto r = testkit::run_program(
      {VEXEL_BIN, "-###", "-Wframe-larger-than=99999999999999999999",
       "-Wlarger-than=17EiB", "-Wno-alloc-size-larger-than", "-c", "x.c"},
      opts);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has(r.err, "error:")) << r.err;
  // The quotes belong to the pattern, so a clamped or converted value would not match. The third
  // number is 2^64 - 1.
  for (const char *word : {"\"-Wframe-larger-than=99999999999999999999\"",
                           "\"-Wlarger-than=17EiB\"",
                           "\"-Walloc-size-larger-than=18446744073709551615EiB\""})
    EXPECT_TRUE(has(r.err, word)) << word << "\n" << r.err;
}

TEST(DriverDecoding, BadFpuStopsBeforeAnyPhase) {
  testkit::TempDir dir;
  testkit::write_file(dir / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = dir.path();
  // x.c exists, so status 1 cannot come from a missing input.
  auto r = testkit::run_program({VEXEL_BIN, "-mfpu=vfpv3d16", "-c", "x.c"},
                                opts);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "error: unrecognized argument in option "
                         "'-mfpu=vfpv3d16'"))
      << r.err;
  // One string fixes the names, their order and the hint; the given word differs from vfpv3-d16
  // only by the hyphen.
  EXPECT_TRUE(has(r.err,
                  "note: valid arguments to '-mfpu=' are: auto "
                  "crypto-neon-fp-armv8 fp-armv8 fpv4-sp-d16 fpv5-d16 "
                  "fpv5-sp-d16 neon neon-fp-armv8 neon-fp16 neon-vfpv3 "
                  "neon-vfpv4 vfp vfp3 vfpv2 vfpv3 vfpv3-d16 vfpv3-d16-fp16 "
                  "vfpv3-fp16 vfpv3xd vfpv3xd-fp16 vfpv4 vfpv4-d16; did you "
                  "mean 'vfpv3-d16'?"))
      << r.err;
  // Nothing ran: no compiler was looked for and no object appeared.
  EXPECT_FALSE(has(r.err, "vexcomp"));
  // With -c the object would land in the working directory, which is dir.
  EXPECT_FALSE(testkit::file_exists(dir / "x.o"));
}

}  // namespace
