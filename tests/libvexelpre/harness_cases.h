// Runs the preprocessor's test client on a source snippet and compares its
// token lines and diagnostics with a table of expected texts.
#pragma once

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cpptest {

struct Case {
  const char *label;
  std::vector<std::string> options;
  std::string source;
  std::string tokens;       // expected standard output
  std::string diagnostics;  // expected standard error
};

inline testkit::RunResult run_harness(const std::vector<std::string> &options,
                                      const std::string &source) {
  testkit::TempDir dir;
  testkit::write_file(dir / "t.c", source);
  std::vector<std::string> argv = {CPP_LEX_HARNESS};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("t.c");
  testkit::RunOptions run;
  run.env["LC_ALL"] = "C";
  run.cwd = dir.path();
  return testkit::run_program(argv, run);
}

inline void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    testkit::RunResult r = run_harness(c.options, c.source);
    ASSERT_TRUE(r.exited) << c.label;
    EXPECT_EQ(r.out, c.tokens) << c.label;
    EXPECT_EQ(r.err, c.diagnostics) << c.label;
  }
}

}  // namespace cpptest
