#include "vexel/vexel.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(DriverEntry, NoArgumentsIsAFatalError) {
  auto r = testkit::run_program({VEXEL_BIN});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: fatal error: no input files\n"
                   "compilation terminated.\n");
  EXPECT_EQ(r.out, "");
}

TEST(DriverEntry, ProgramNameComesFromTheZerothArgument) {
  testkit::TempDir dir;
  std::string link = dir / "xcc";
  ASSERT_EQ(0, symlink(VEXEL_BIN, link.c_str()));
  auto r = testkit::run_program({link});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "xcc: fatal error: no input files\n"
                   "compilation terminated.\n");

  // Only the part after the last slash counts, whatever the path.
  testkit::RunOptions opts;
  opts.argv0 = "/some/where/cross-cc";
  r = testkit::run_program({VEXEL_BIN}, opts);
  EXPECT_EQ(r.err.rfind("cross-cc: fatal error: ", 0), 0u) << r.err;
}

TEST(DriverEntry, ExitStatusRules) {
  struct Case {
    int signal_count;
    bool errors;
    bool pass_exit_codes;
    int greatest_status;
    int want;
  } cases[] = {
      {0, false, false, 1, 0},  // clean run
      {0, true, false, 1, 1},   // errors
      {0, true, false, 7, 1},   // a phase status only counts when passed on
      {0, true, true, 7, 7},    // -pass-exit-codes: the greatest status
      {0, true, true, 1, 1},    // ... never below 1
      {0, true, true, 0, 1},
      {0, false, true, 9, 0},   // no error: 0 whatever a phase returned
      {1, false, false, 1, 2},  // a broken pipe wins over everything
      {3, true, true, 9, 2},
      {1, true, false, 1, 2},
  };
  for (const auto &c : cases) {
    driver_run_state s;
    s.signal_count = c.signal_count;
    s.pass_exit_codes = c.pass_exit_codes;
    s.greatest_status = c.greatest_status;
    EXPECT_EQ(compute_exit_status_for(s, c.errors), c.want)
        << "signals=" << c.signal_count << " errors=" << c.errors
        << " pass=" << c.pass_exit_codes << " greatest=" << c.greatest_status;
  }
}

}  // namespace
