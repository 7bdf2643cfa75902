// Compile options that real projects pass, through the installed driver:
// each must give an object (or a clear refusal), and a program built with
// them must still run.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexcomp/staged_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vexcomp_test::run_target;
using vexcomp_test::run_vexel;
using vexcomp_test::stage;

// Each test gets a new fixture and so its own directory with fresh sources, which keeps the
// objects of one test from satisfying the file checks of another.
class CompileOptions : public ::testing::Test {
protected:
  void SetUp() override {
    // The program prints 1, since twice(2) is 2 > 1 && 2 > 1. The repeated operand is the pattern
    // -Wlogical-op looks for, and the row with -Werror expects it to compile without a diagnostic.
    testkit::write_file(dir / "w.c",
                        "#include <stdio.h>\n"
                        "int twice(int a) { return a > 1 && a > 1; }\n"
                        "int main(void) { printf(\"%d\\n\", twice(2)); "
                        "return 0; }\n");
    // The capital .S suffix asks for preprocessing, which turns NAME into g before the assembler
    // sees the label.
    testkit::write_file(dir / "a.S",
                        "#define NAME g\n"
                        "\t.text\n\t.globl NAME\nNAME:\tbx lr\n");
  }

  testkit::RunResult vx(std::vector<std::string> args,
                        const std::string &input = "") {
    return run_vexel(dir.path(), std::move(args), input);
  }

  testkit::TempDir dir;
};

TEST_F(CompileOptions, ObjectsAreMade) {
  struct Case {
    std::vector<std::string> args;
    const char *object;
    const char *also;  // another file the run must write, or null
  } cases[] = {
      {{"-MD", "-c", "w.c"}, "w.o", "w.d"},
      {{"-MMD", "-c", "w.c"}, "w.o", "w.d"},
      {{"-MD", "-MT", "T", "-MF", "dep.d", "-c", "w.c"}, "w.o", "dep.d"},
      {{"-Wp,-MD,wp.d", "-c", "w.c"}, "w.o", "wp.d"},
      {{"-std=olvat89", "-c", "w.c"}, "w.o", nullptr},
      {{"-std=olvat11", "-c", "w.c"}, "w.o", nullptr},
      {{"-std=c99", "-pedantic", "-c", "w.c"}, "w.o", nullptr},
      {{"-Werror", "-Wlogical-op", "-c", "w.c"}, "w.o", nullptr},
      {{"-gdwarf-2", "-c", "w.c"}, "w.o", nullptr},
      {{"-gdwarf-3", "-c", "w.c"}, "w.o", nullptr},
      {{"-gdwarf-4", "-c", "w.c"}, "w.o", nullptr},
      {{"-g3", "-c", "w.c"}, "w.o", nullptr},
      {{"-mcpu=cortex-a7", "-c", "w.c"}, "w.o", nullptr},
      {{"--sysroot=" + stage, "-c", "w.c"}, "w.o", nullptr},
      {{"-c", "a.S"}, "a.o", nullptr},
      {{"-x", "c", "-", "-c", "-o", "stdin.o"}, "stdin.o", nullptr},
      {{"-g", "-gsplit-dwarf", "-c", "w.c"}, "w.o", "w.dwo"},
  };
  for (const auto &c : cases) {
    std::string label;
    for (const auto &a : c.args)
      label += a + " ";
    SCOPED_TRACE(label);
    // The rows share one directory and most write w.o, so an object left by an earlier row would
    // hide a run that made none.
    testkit::run_program({"rm", "-f", dir / c.object});
    // Every row is given this input, but only the row with "-" as its source names standard input.
    auto r = vx(c.args, "int main(void) { return 0; }\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    // Even a warning fails the row, although the exit status would still be 0.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(testkit::file_exists(dir / c.object));
    if (c.also)
      EXPECT_TRUE(testkit::file_exists(dir / c.also));
  }
  // The dependency rule names the object, not a temporary file.
  vx({"-MD", "-c", "w.c"});
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the file begins with "w.o:".
  EXPECT_EQ(testkit::read_file(dir / "w.d").rfind("w.o:", 0), 0u)
      << testkit::read_file(dir / "w.d");
}

TEST_F(CompileOptions, ProgramsWithDebugInformationAndAnotherCpuRun) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-gdwarf-4", "-O2"},
        std::vector<std::string>{"-mcpu=cortex-a7"}}) {
    args.insert(args.end(), {"w.c", "-o", "w"});
    auto built = vx(args);
    // Stops here on a failed build, as there would be no program to run.
    ASSERT_EQ(built.status, 0) << built.err;
    auto r = run_target(dir / "w");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
  }
}

TEST_F(CompileOptions, LinkTimeOptimisationIsRefusedClearly) {
  for (const char *option : {"-flto", "-flto=auto"}) {
    SCOPED_TRACE(option);
    auto r = vx({option, "-c", "w.c"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // The whole text is compared, so a second message after the refusal would fail too.
    EXPECT_EQ(r.err, std::string("vexcomp: error: '") + option +
                         "' is not supported: this tool set has no "
                         "link-time optimiser\n");
    // No object has to be removed first: the directory starts without one and neither option may
    // leave one.
    EXPECT_FALSE(testkit::file_exists(dir / "w.o"));
  }
}

}  // namespace
