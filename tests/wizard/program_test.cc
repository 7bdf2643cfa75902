// varnel-qt5's command line, run as a program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "common/run_program.h"
#include "qt_support.h"

namespace {

// Passes args after the program's own path. The offscreen platform lets it start with no X server,
// and the C locale keeps its messages in the English that the cases look for.
testkit::RunResult wizard(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {VARNEL_QT5};
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::RunOptions options;
  options.env["QT_QPA_PLATFORM"] = "offscreen";
  options.env["LC_ALL"] = "C";
  return testkit::run_program(argv, options);
}

TEST(VarnelQt5, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *text;  // expected in the output (standard output or error)
  };
  const Case cases[] = {
      {{"--help"}, 0, "Guides the user through creation of a VarnelScript."},
      {{"-h"}, 0, "--version"},
      {{"--version"}, 0, "Varnel Qt UI 0.9.8"},
      {{"--no-such-option"}, 1,
       "Guides the user through creation of a VarnelScript."},
      {{"-z"}, 1, "--help"},
  };
  for (const Case &c : cases) {
    // Names the failing case by its first argument, so each case needs at least one.
    SCOPED_TRACE(c.args[0]);
    const testkit::RunResult r = wizard(c.args);
    // The status counts only after a normal exit; a crash or timeout stops the test here.
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
}

TEST(VarnelQt5, StartsAndKeepsItsWindowOpenOnADisplay) {
  // Has to precede the getenv below, since it sets DISPLAY, which may otherwise be unset and yield
  // null.
  wizardtest::ensureXvfb();
  testkit::RunOptions options;
  options.env["QT_QPA_PLATFORM"] = "xcb";
  options.env["DISPLAY"] = getenv("DISPLAY");
  options.timeout_seconds = 3;
  const testkit::RunResult r = testkit::run_program({VARNEL_QT5}, options);
  // Still running when the test ended it: no crash, no exit on its own.
  EXPECT_FALSE(r.exited) << r.status << r.err;
  // A crash would show another signal, such as SIGSEGV.
  EXPECT_EQ(r.term_signal, SIGKILL);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // UBSan can report an error and let the program run on, so the signal alone would not reveal it.
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

}  // namespace
