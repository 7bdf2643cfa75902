// Argument files on the driver's own command line.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

testkit::RunOptions as_vexel() {
  testkit::RunOptions opts;
  opts.argv0 = "vexel";
  return opts;
}

TEST(DriverAtFiles, DirectoryEndsTheRun) {
  testkit::TempDir dir;
  auto r = testkit::run_program({VEXEL_BIN, "@" + dir.path()}, as_vexel());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: error: @-file refers to a directory\n");
  EXPECT_EQ(r.out, "");
}

TEST(DriverAtFiles, FileNamingItselfIsTooMany) {
  testkit::TempDir dir;
  std::string self = dir / "self.rsp";
  testkit::write_file(self, "-c @" + self + "\n");
  auto r = testkit::run_program({VEXEL_BIN, "@" + self}, as_vexel());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: error: too many @-files encountered\n");
}

// A file that cannot be read (missing, or unreadable for the user running
// the driver) is passed on as a plain argument: the run goes on to the input
// check and stops there with its own message, not an argument-file one.
TEST(DriverAtFiles, UnreadableFileStaysAnArgument) {
  testkit::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string locked = dir / "locked.rsp";
  testkit::write_file(locked, "-v\n", 0600);
  struct Case {
    std::vector<std::string> argv;
  } cases[] = {
      {{VEXEL_BIN, "@" + dir / "missing.rsp"}},
      {{VEXEL_BIN, "@"}},
      {{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VEXEL_BIN,
        "@" + locked}},
  };
  for (const Case &c : cases) {
    auto r = testkit::run_program(c.argv);
    ASSERT_TRUE(r.exited) << c.argv.back();
    EXPECT_EQ(r.err.find("@-file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("too many"), std::string::npos) << r.err;
  }
}

TEST(DriverAtFiles, WordsOfTheFileReplaceTheArgument) {
  testkit::TempDir dir;
  std::string empty = dir / "empty.rsp";
  testkit::write_file(empty, "\n\n");
  // An empty file contributes nothing: the run ends at the input check as if
  // the argument were not there.
  auto r = testkit::run_program({VEXEL_BIN, "@" + empty}, as_vexel());
  auto plain = testkit::run_program({VEXEL_BIN}, as_vexel());
  EXPECT_EQ(r.status, plain.status);
  EXPECT_EQ(r.err, plain.err);
  // A nested directory reference is found inside a file as well.
  std::string outer = dir / "outer.rsp";
  testkit::write_file(outer, "-c '@" + dir.path() + "'\n");
  r = testkit::run_program({VEXEL_BIN, "@" + outer}, as_vexel());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: error: @-file refers to a directory\n");
}

}  // namespace
