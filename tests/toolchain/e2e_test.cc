// The driver as its users meet it: installed in its tree, it compiles and
// links C programs for armv7-a hard-float musl, and the programs run under
// qemu with the expected output and exit status.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string stage = STAGE_DIR;
const std::string vexel = stage + "/usr/bin/vexel";
const std::string sample = SAMPLE_DIR;
const std::string expected_output = "Hello from Pelmora on armv7-a!\n"
                                    "mean of 4 readings: 2.8750\n"
                                    "arguments: 0\n";
const int expected_status = 28;

class EndToEnd : public ::testing::Test {
protected:
  testkit::RunResult vx(std::vector<std::string> args) {
    args.insert(args.begin(), vexel);
    testkit::RunOptions o;
    o.cwd = dir.path();
    o.env["TMPDIR"] = tmp;
    auto r = testkit::run_program(args, o);
    EXPECT_TRUE(r.exited && r.status == 0)
        << "vexel failed: status " << r.status << "\n" << r.err;
    return r;
  }

  void expect_runs(const std::string &program) {
    testkit::RunOptions o;
    o.cwd = dir.path();
    auto r = testkit::run_program({"qemu-arm-static", "-L", stage,
                                   dir / program}, o);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, expected_status) << r.err;
    EXPECT_EQ(r.out, expected_output);
  }

  std::string elf_header(const std::string &file) {
    return testkit::run_program({"readelf", "-h", dir / file}).out;
  }

  void SetUp() override { ASSERT_EQ(0, mkdir(tmp.c_str(), 0700)); }

  void TearDown() override {
    // Nothing may be left behind in the temporary directory.
    auto r = testkit::run_program({"find", tmp, "-mindepth", "1"});
    EXPECT_EQ(r.out, "") << "left in TMPDIR";
  }

  testkit::TempDir dir;
  std::string tmp = dir / "tmp";
};

TEST_F(EndToEnd, DynamicPositionIndependentExecutable) {
  vx({sample + "/hello.c", sample + "/average.c", "-o", "hello"});
  expect_runs("hello");
  std::string h = elf_header("hello");
  EXPECT_NE(h.find("ARM"), std::string::npos) << h;
  EXPECT_NE(h.find("Version5 EABI"), std::string::npos) << h;
  EXPECT_NE(h.find("hard-float ABI"), std::string::npos) << h;
  EXPECT_NE(h.find("DYN"), std::string::npos) << h;  // -pie
  auto interp = testkit::run_program({"readelf", "-l", dir / "hello"}).out;
  EXPECT_NE(interp.find("/lib/ld-musl-armhf.so.1"), std::string::npos);
}

TEST_F(EndToEnd, StaticExecutable) {
  vx({"-static", sample + "/hello.c", sample + "/average.c", "-o", "hello"});
  expect_runs("hello");
  auto interp = testkit::run_program({"readelf", "-l", dir / "hello"}).out;
  EXPECT_EQ(interp.find("INTERP"), std::string::npos) << interp;
}

TEST_F(EndToEnd, CompileThenLinkSeparately) {
  vx({"-c", sample + "/hello.c"});
  vx({"-c", sample + "/average.c", "-o", "avg.o"});
  EXPECT_NE(elf_header("hello.o").find("REL (Relocatable file)"),
            std::string::npos);
  vx({"hello.o", "avg.o", "-o", "prog"});
  expect_runs("prog");
}

TEST_F(EndToEnd, AssemblyOutputThenAssembleAndLink) {
  vx({"-S", sample + "/hello.c", sample + "/average.c"});
  std::string s = testkit::read_file(dir / "hello.s");
  EXPECT_NE(s.find(".thumb_func"), std::string::npos);
  EXPECT_NE(s.find(".fpu\tvfpv3-d16"), std::string::npos);
  vx({"hello.s", "average.s", "-o", "prog"});
  expect_runs("prog");
}

TEST_F(EndToEnd, SaveTempsKeepsTheIntermediateFiles) {
  // Compiling alone: the files are named after the input.
  vx({"-save-temps", "-c", sample + "/average.c"});
  for (const char *f : {"average.i", "average.s", "average.o"})
    EXPECT_TRUE(testkit::file_exists(dir / f)) << f;
  // Linking two sources: the names carry the output's name in front.
  vx({"-save-temps", sample + "/hello.c", "average.o", "-o", "prog"});
  for (const char *f : {"prog-hello.i", "prog-hello.s", "prog-hello.o"})
    EXPECT_TRUE(testkit::file_exists(dir / f)) << f;
  expect_runs("prog");
}

// The coverage notes file takes the object's dump name, as -save-temps
// files do, and nothing is left in TMPDIR (checked after every test).
TEST_F(EndToEnd, CoverageNotesFileTakesTheDumpName) {
  vx({"--coverage", "-c", sample + "/average.c"});
  EXPECT_TRUE(testkit::file_exists(dir / "average.gcno"));
  ASSERT_EQ(0, mkdir((dir / "out").c_str(), 0755));
  vx({"--coverage", "-c", sample + "/hello.c", "-o", "out/h.o"});
  EXPECT_TRUE(testkit::file_exists(dir / "out/h.gcno"));
  vx({"--coverage", "-S", sample + "/hello.c"});
  EXPECT_TRUE(testkit::file_exists(dir / "hello.gcno"));
}

}  // namespace
