// vscript-printowner: the numeric owner of a path, following links.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

using Words = std::vector<std::string>;

// Needs the right to give files away, so it stops at the first lchown when run without it.
TEST(PrintOwner, PrintsTheNumericOwner) {
  testkit::TempDir dir;
  struct Case {
    const char *what;
    Words args;
    int status;
    std::string out, err;
  };
  // 4294967294 is 2^32 - 2, the highest id that can be given to a file this way, because 2^32 - 1
  // tells chown to leave the owner alone. Printed as a signed 32-bit number it would come out as
  // -2.
  for (unsigned uid : {0u, 65534u, 4294967294u}) {
    std::string f = dir / ("owned-" + std::to_string(uid));
    testkit::write_file(f, "");
    ASSERT_EQ(lchown(f.c_str(), uid, 0), 0) << uid;
  }
  // The link itself belongs to the user running the test, so 65534 in the output has to come from
  // its target.
  ASSERT_EQ(symlink((dir / "owned-65534").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
  const std::string usage = "vscript-printowner: requires a path or file\n";
  const Case cases[] = {
      {"root", {dir / "owned-0"}, 0, "0\n", ""},
      {"nobody", {dir / "owned-65534"}, 0, "65534\n", ""},
      {"an id above 2^31", {dir / "owned-4294967294"}, 0, "4294967294\n", ""},
      {"a link is followed", {dir / "link"}, 0, "65534\n", ""},
      {"a dangling link", {dir / "dangling"}, 1, "",
       "vscript-printowner: stat: No such file or directory\n"},
      {"no argument", {}, 1, "", usage},
      {"two arguments", {dir / "owned-0", dir / "link"}, 1, "", usage},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Words argv = {PRINTOWNER_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testkit::RunOptions o;
    // Keeps the text of the stat error in English.
    o.env["LC_ALL"] = "C";
    auto r = testkit::run_program(argv, o);
    EXPECT_TRUE(r.exited && r.status == c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
