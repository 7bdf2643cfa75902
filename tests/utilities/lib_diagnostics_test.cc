// The error reporter and the at-exit close of standard output, watched
// through a real program built on the shared modules.

#include <errno.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

testkit::RunResult run_shell(const std::string &script) {
  // $0 is the probe; the script redirects its streams.
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  return testkit::run_program({"/bin/sh", "-c", script, LIB_PROBE}, options);
}

std::string system_text(int e) { return strerror(e); }

TEST(UtilDiagnostics, ReportLayoutWithSystemError) {
  testkit::RunOptions options;
  options.argv0 = "/usr/bin/probe";
  auto r = testkit::run_program({LIB_PROBE, "report", "x y"}, options);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("probe: cannot stat 'x y': " + system_text(ENOENT) + "\n", r.err);
  EXPECT_EQ("after\n", r.out);
}

TEST(UtilDiagnostics, ReportWithStatusExits) {
  testkit::RunOptions options;
  options.argv0 = "probe";
  auto r = testkit::run_program({LIB_PROBE, "fatal"}, options);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("probe: fatal 7 of x\n", r.err);
}

TEST(UtilDiagnostics, LibtoolWrapperNameIsStripped) {
  testkit::RunOptions options;
  options.argv0 = "/build/dir/.libs/lt-install";
  auto r = testkit::run_program({LIB_PROBE, "fatal"}, options);
  EXPECT_EQ("install: fatal 7 of x\n", r.err);
}

TEST(UtilDiagnostics, ReportStillAppearsWithStdoutClosed) {
  auto r = run_shell("exec \"$0\" fatal >&-");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(3, r.status) << r.err;
  EXPECT_EQ("utilities_lib_probe: fatal 7 of x\n", r.err);
  // A report followed by output to the closed stream: the report appears,
  // and the late write fails at exit.
  r = run_shell("exec \"$0\" report name >&-");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("utilities_lib_probe: cannot stat 'name': " + system_text(ENOENT) +
                "\nutilities_lib_probe: write error: " + system_text(EBADF) +
                "\n",
            r.err);
}

TEST(UtilDiagnostics, WriteErrorAtExit) {
  const std::string enospc = system_text(ENOSPC);
  const std::string ebadf = system_text(EBADF);
  struct Row {
    const char *script;
    int status;
    std::string err;
  } rows[] = {
      {"exec \"$0\" write hello >/dev/full", 1,
       "utilities_lib_probe: write error: " + enospc + "\n"},
      {"exec \"$0\" status=2 write hello >/dev/full", 2,
       "utilities_lib_probe: write error: " + enospc + "\n"},
      {"exec \"$0\" write hello >/dev/null", 0, ""},
      // Standard output closed before start: only a real write fails.
      {"exec \"$0\" write '' >&-", 0, ""},
      {"exec \"$0\" write hello >&-", 1,
       "utilities_lib_probe: write error: " + ebadf + "\n"},
  };
  for (const auto &row : rows) {
    auto r = run_shell(row.script);
    EXPECT_TRUE(r.exited) << row.script;
    EXPECT_EQ(row.status, r.status) << row.script;
    EXPECT_EQ(row.err, r.err) << row.script;
  }
}

TEST(UtilDiagnostics, MemoryExhaustedEndsWithFailureStatus) {
  for (int status : {1, 2}) {
    testkit::RunOptions options;
    options.argv0 = "probe";
    // The request (2 GiB) is above what the checked allocators hand out.
    std::vector<std::string> argv = {LIB_PROBE};
    if (status != 1)
      argv.push_back("status=" + std::to_string(status));
    argv.push_back("exhaust");
    auto r = testkit::run_program(argv, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ("probe: memory exhausted\n", r.err);
  }
}

}  // namespace
