// Option parsing, watched through a real program: results, permutation,
// abbreviations, ambiguity, missing and extra arguments, "--", and the
// exact messages on standard error.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

// Runs the probe program once per table row in its "getopt" mode and compares its exit status,
// standard output and standard error with the row. Each row gives the arguments and, where needed,
// environment variables that change the parsing. The expected output has one line per parsed
// option, in parse order, followed by a "rest:" line with the operands left over.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  std::map<std::string, std::string> env = {};
};

TEST(UtilOptionParsing, ResultsAndMessages) {
  // The optopt numbers are character codes: 109 is 'm', 122 'z' and 118 'v'; it is 0 when a long
  // name is unknown or ambiguous. An exact name beats a longer one, so "--preserve" is accepted
  // while "--pres" is ambiguous. In PROBE_SHORTS a leading ':' silences the messages and reports a
  // missing argument as ':', '+' stops at the first operand, and '-' returns each operand as
  // option 1.
  const std::vector<Case> cases = {
      {{"-v", "file"}, "opt=v\nrest: file\n", ""},
      {{"file", "-v"}, "opt=v\nrest: file\n", ""},
      {{"a", "-b", "b", "-c", "c"}, "opt=b\nopt=c\nrest: a b c\n", ""},
      {{"file", "-v"}, "rest: file -v\n", "", {{"POSIXLY_CORRECT", "1"}}},
      {{"-vb"}, "opt=v\nopt=b\nrest:\n", ""},
      {{"-m755", "x"}, "opt=m arg=755\nrest: x\n", ""},
      {{"-m", "755", "x"}, "opt=m arg=755\nrest: x\n", ""},
      {{"-vm", "644"}, "opt=v\nopt=m arg=644\nrest:\n", ""},
      {{"-m"}, "opt=? optopt=109\nrest:\n",
       "probe: option requires an argument -- 'm'\n"},
      {{"-z", "-v"}, "opt=? optopt=122\nopt=v\nrest:\n",
       "probe: invalid option -- 'z'\n"},
      {{"-S"}, "opt=S\nrest:\n", ""},
      {{"-Sx"}, "opt=S arg=x\nrest:\n", ""},
      {{"-S", "x"}, "opt=S\nrest: x\n", ""},
      {{"--verbose"}, "opt=v long=verbose\nrest:\n", ""},
      {{"--verb"}, "opt=v long=verbose\nrest:\n", ""},
      {{"--vers"}, "opt=V long=version\nrest:\n", ""},
      {{"--ver"}, "opt=? optopt=0\nrest:\n",
       "probe: option '--ver' is ambiguous; possibilities: '--verbose' "
       "'--version'\n"},
      {{"--pres"}, "opt=? optopt=0\nrest:\n",
       "probe: option '--pres' is ambiguous; possibilities: '--preserve' "
       "'--preserve-context'\n"},
      {{"--preserve"}, "opt=p long=preserve\nrest:\n", ""},
      {{"--mode=755", "f"}, "opt=m arg=755 long=mode\nrest: f\n", ""},
      {{"--mo", "755"}, "opt=m arg=755 long=mode\nrest:\n", ""},
      {{"--mode"}, "opt=? optopt=109\nrest:\n",
       "probe: option '--mode' requires an argument\n"},
      {{"--verbose=yes"}, "opt=? optopt=118\nrest:\n",
       "probe: option '--verbose' doesn't allow an argument\n"},
      {{"--bogus"}, "opt=? optopt=0\nrest:\n",
       "probe: unrecognized option '--bogus'\n"},
      {{"--bogus=1"}, "opt=? optopt=0\nrest:\n",
       "probe: unrecognized option '--bogus=1'\n"},
      {{"--suffix=.bak"}, "opt=S arg=.bak long=suffix\nrest:\n", ""},
      {{"--suffix", ".bak"}, "opt=S long=suffix\nrest: .bak\n", ""},
      {{"--debug"}, "opt=0 flag=1 long=debug\nrest:\n", ""},
      {{"-v", "--", "-b", "x"}, "opt=v\nrest: -b x\n", ""},
      {{"a", "--", "-v"}, "rest: a -v\n", ""},
      {{"-", "-v"}, "opt=v\nrest: -\n", ""},
      {{"-m"}, "opt=: optopt=109\nrest:\n", "", {{"PROBE_SHORTS", ":m:"}}},
      {{"-z"}, "opt=? optopt=122\nrest:\n", "", {{"PROBE_SHORTS", ":m:"}}},
      {{"a", "-v"}, "rest: a -v\n", "", {{"PROBE_SHORTS", "+v"}}},
      {{"a", "-v", "b"}, "opt=1 arg=a\nopt=v\nopt=1 arg=b\nrest:\n", "",
       {{"PROBE_SHORTS", "-v"}}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {LIB_PROBE, "getopt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testkit::RunOptions options;
    // Fixes the name at the start of each message, whatever path LIB_PROBE has.
    options.argv0 = "probe";
    options.env = c.env;
    // Set after the row's environment is copied, so a row can't override it and the message text
    // stays untranslated.
    options.env["LC_ALL"] = "C";
    auto r = testkit::run_program(argv, options);
    // Rows have no name, so failures are identified by their bracketed arguments, such as
    // "[-m][755][x]". Rows that differ only in environment share a label.
    std::string label;
    for (const auto &a : c.args)
      label += "[" + a + "]";
    EXPECT_TRUE(r.exited) << label;
    // Rejected options are part of the expected output, so the probe exits with 0 for them as
    // well.
    EXPECT_EQ(0, r.status) << label;
    EXPECT_EQ(c.out, r.out) << label;
    EXPECT_EQ(c.err, r.err) << label;
  }
}

}  // namespace
