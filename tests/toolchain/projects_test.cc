// Real build systems with the installed vexel as their C compiler: a CMake
// project (C standard, thread check, a static library) and a make project
// with automatic dependency files; the programs run under qemu-arm.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string stage = STAGE_DIR;
const std::string vexel = stage + "/usr/bin/vexel";
const std::string projects = PROJECTS_DIR;

testkit::RunResult run_in(const std::string &dir,
                          const std::vector<std::string> &argv) {
  testkit::RunOptions o;
  o.cwd = dir;
  o.env["TMPDIR"] = dir;
  return testkit::run_program(argv, o);
}

std::string run_on_target(const std::string &program) {
  auto r = testkit::run_program({"qemu-arm-static", "-L", stage, program});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(Projects, CMakeProjectConfiguresBuildsAndRuns) {
  testkit::TempDir dir;
  std::string build = dir / "build";
  auto conf = run_in(dir.path(),
                     {"cmake", "-S", projects + "/cmake-demo", "-B", build,
                      "-G", "Ninja", "-DCMAKE_C_COMPILER=" + vexel,
                      "-DCMAKE_SYSTEM_NAME=Linux",
                      "-DCMAKE_SYSTEM_PROCESSOR=armv7l",
                      "-DCMAKE_AR=" + stage + "/usr/bin/vexel-ar",
                      "-DCMAKE_RANLIB=" + stage + "/usr/bin/vexel-ranlib"});
  ASSERT_EQ(conf.status, 0) << conf.out << conf.err;
  EXPECT_NE(conf.out.find("Found Threads: TRUE"), std::string::npos) << conf.out;
  auto b = run_in(dir.path(), {"cmake", "--build", build});
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_EQ(run_on_target(build + "/demo"), "sum 5050\n");
}

TEST(Projects, MakeProjectTracksHeaderDependencies) {
  testkit::TempDir dir;
  ASSERT_EQ(testkit::run_program({"cp", "-r", projects + "/make-demo/.",
                                  dir.path()}).status, 0);
  std::vector<std::string> make = {"make", "CC=" + vexel, "CFLAGS=-O2"};
  auto first = run_in(dir.path(), make);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(run_on_target(dir / "demo"), "hello\n");
  // The dependency files name the header, so changing it rebuilds both
  // objects that include it.
  EXPECT_NE(testkit::read_file(dir / "main.d").find("greet.h"),
            std::string::npos);
  sleep(1);
  testkit::write_file(dir / "greet.h",
                      "#define GREETING \"changed\"\nconst char *greet(void);\n");
  auto again = run_in(dir.path(), make);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("-o greet.o"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("-o main.o"), std::string::npos) << again.out;
  EXPECT_EQ(run_on_target(dir / "demo"), "changed\n");
  // Nothing to do when nothing changed.
  auto third = run_in(dir.path(), make);
  EXPECT_NE(third.out.find("is up to date"), std::string::npos) << third.out;
}

}  // namespace
