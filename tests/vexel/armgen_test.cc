// The ARM table generator refuses definitions that name something that does
// not exist or whose tables have the wrong number of rows, so that such a
// table never reaches the build.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// status is the exit code, or -1 when the generator did not exit by itself. source stays empty
// when no out.cc was written, so a missing file and an empty one look the same to a test.
struct Result {
  int status;
  std::string err;
  std::string source;
};

// Runs the real generator script on the text and copies its error output and out.cc into strings,
// so nothing in the result refers to the temporary directory after the return.
Result generate(const std::string &definitions) {
  testkit::TempDir dir;
  testkit::write_file(dir / "arm.def", definitions);
  auto r = testkit::run_program(
      {PYTHON3, ARMGEN, dir / "arm.def", dir / "out.cc"});
  Result res{r.exited ? r.status : -1, r.err, ""};
  if (testkit::file_exists(dir / "out.cc"))
    res.source = testkit::read_file(dir / "out.cc");
  return res;
}

// One row of each table; the tests below change one line of it.
const std::string base =
    "feature 7 neon\n"
    "feature 30 vfpv3\n"
    "feature 39 notm\n"
    "feature 52 vfpv2\n"
    "feature 58 armv4\n"
    "group ALL_FP neon vfpv3 vfpv2\n"
    "group ALL_FPU_FEATURES ALL_FP\n"
    "group MULTILIB_IGNORED neon\n"
    "fpu vfpv3 vfpv3 vfpv2\n"
    "count fpu 1\n"
    "extensions X\n"
    "  add fp fpu:vfpv3\n"
    "  remove nofp ALL_FP\n"
    "  alias vfp fp\n"
    "end\n"
    "arch armv4 extensions=X notm armv4\n"
    "count arch 1\n"
    "cpu arm8 arch=armv4 aliases=arm8a,arm8b:hidden ext:fp\n"
    "count cpu 1\n";

// Swaps just the first match, so from must be long enough to hit the intended line: "notm armv4"
// passes over the feature line of notm and lands on the arch line. A text that base lacks is
// reported here and makes replace throw.
std::string replaced(const std::string &from, const std::string &to) {
  std::string text = base;
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(ArmTableGenerator, GoodDefinitionsGenerate) {
  Result r = generate(base);
  ASSERT_EQ(r.status, 0) << r.err;
  // The CPU has its architecture's features and those of the extension.
  EXPECT_NE(r.source.find("    30, 39, 52, 58, 0,  // 10: cpu arm8\n"),
            std::string::npos)
      << r.source;
  // Names lie one after another in a string, with a zero byte after each: arm8b starts at 30 and
  // takes 5 + 1 bytes, which puts arm8 at 36.
  EXPECT_NE(r.source.find("    \"arm8\" \"\\0\";  // 36\n"),
            std::string::npos);
  // The 10 is the start of the CPU's feature row checked above, and 36 is the offset of its name.
  EXPECT_NE(r.source.find("{{36u, ARM_NONE, 10u}, 0u, 0},  // arm8\n"),
            std::string::npos);
  // An alias has the features of the extension it stands for.
  EXPECT_NE(r.source.find("    \"vfp\" \"\\0\"  // 14\n"), std::string::npos);
  // The last number is the start of the feature row: fp takes slots 0 to 2 (30, 52, 0), so nofp
  // starts at 3, and vfp repeats the 0 of fp.
  EXPECT_NE(r.source.find("{6u, false, false, 0u},  // fp\n"
                          "    {9u, true, false, 3u},  // nofp\n"
                          "    {14u, false, true, 0u},  // vfp\n"
                          "    {ARM_NONE, false, false, 0},\n"),
            std::string::npos)
      << r.source;
  EXPECT_NE(r.source.find("{30u, false},  // arm8b\n"), std::string::npos);
  EXPECT_NE(r.source.find("const unsigned arm_cpu_table_size = 1;"),
            std::string::npos);
}

TEST(ArmTableGenerator, BrokenDefinitionsFailTheBuild) {
  struct Case {
    std::string from, to;
    const char *message;
  } cases[] = {
      {"  alias vfp fp\n", "  alias vfp fpx\n", "names no extension 'fpx'"},
      {"  alias vfp fp\n", "  alias vfp nofp\n", "must name an additive"},
      {"ext:fp\n", "ext:simd\n", "no extension 'simd'"},
      {"  add fp fpu:vfpv3\n", "  add fp fpu:neon\n", "no FPU row 'neon'"},
      {"  add fp fpu:vfpv3\n", "  add fp fpu:vfpv3\n  add fp neon\n",
       "extension 'fp' twice"},
      {"extensions=X", "extensions=Y", "no extension list 'Y'"},
      {"arch=armv4", "arch=armv9", "no architecture 'armv9'"},
      {"notm armv4\n", "notm armv4 thumb\n", "unknown feature or group"},
      {"feature 58 armv4\n", "feature 39 armv4\n", "number 39 given twice"},
      {"feature 58 armv4\n", "feature 66 armv4\n", "outside 1..65"},
      {"count cpu 1\n", "count cpu 91\n", "has 1 rows, its count says 91"},
      {"count fpu 1\n", "", "no count line for the fpu table"},
      {"aliases=arm8a,", "aliases=arm8,", "CPU name 'arm8' used"},
      {"group MULTILIB_IGNORED neon\n", "", "MULTILIB_IGNORED is missing"},
      {"end\n", "", "expected add, remove, alias or end"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    Result r = generate(replaced(c.from, c.to));
    // Python also exits with 1 on an uncaught exception, so the status alone proves little; the
    // message shows that the intended check fired.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.source, "");
  }
}

}  // namespace
