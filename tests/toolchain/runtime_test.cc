// The target runtime pieces of the installation tree as programs meet them:
// the unwinder behind -funwind-tables, flush-to-zero under -Ofast, the
// coverage runtime, the clear refusal of OpenMP, and the target's binary
// tools in the tree's tool directory.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

const std::string stage = STAGE_DIR;
const std::string vexel = stage + "/usr/bin/vexel";
const std::string machine = "armv7-sorvik-linux-musleabihf";

class TargetRuntime : public ::testing::Test {
protected:
  testkit::RunResult vx(std::vector<std::string> args) {
    args.insert(args.begin(), vexel);
    testkit::RunOptions o;
    o.cwd = dir.path();
    o.env["TMPDIR"] = dir.path();
    return testkit::run_program(args, o);
  }

  // Builds "prog" from SOURCE (as p.c) with ARGS and runs it under qemu.
  testkit::RunResult build_and_run(const std::string &source,
                                   std::vector<std::string> args) {
    testkit::write_file(dir / "p.c", source);
    args.insert(args.end(), {"p.c", "-o", "prog"});
    auto built = vx(args);
    EXPECT_TRUE(built.exited && built.status == 0) << built.err;
    testkit::RunOptions o;
    o.cwd = dir.path();
    return testkit::run_program({"qemu-arm-static", "-L", stage, dir / "prog"},
                                o);
  }

  testkit::TempDir dir;
};

// A walk of the program's own stack through the unwinder: the ARM
// exception-index entries need the personality routines, and the frames
// must be found, in a dynamic and in a static link.
TEST_F(TargetRuntime, UnwinderWalksTheStack) {
  const char *source =
      "#include <stdio.h>\n"
      "#include <unwind.h>\n"
      "static _Unwind_Reason_Code step(struct _Unwind_Context *c, void *n) {\n"
      "  (void)c; ++*(int *)n; return _URC_NO_REASON; }\n"
      "__attribute__((noinline)) int depth(int k) {\n"
      "  if (k) return depth(k - 1) + 1;\n"
      "  int n = 0; _Unwind_Backtrace(step, &n); return n; }\n"
      "int main(void) { int n = depth(5); printf(\"%d\\n\", n > 6); return 0; }\n";
  for (const char *flag : {"-funwind-tables", "-fasynchronous-unwind-tables",
                           "-fexceptions"})
    for (bool link_static : {false, true}) {
      SCOPED_TRACE(std::string(flag) + (link_static ? " -static" : ""));
      std::vector<std::string> args = {flag, "-O1"};
      if (link_static)
        args.push_back("-static");
      auto r = build_and_run(source, args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "1\n");
    }
}

// -Ofast links crtfastmath.o, which turns on flush-to-zero: a denormal
// reads as zero there and keeps its value at -O2.
TEST_F(TargetRuntime, FastMathFlushesDenormalsToZero) {
  const char *source =
      "#include <stdio.h>\n"
      "int main(void) { volatile double d = 1e-310; d = d * 1.0;\n"
      "  printf(\"%g\\n\", d); return 0; }\n";
  EXPECT_EQ(build_and_run(source, {"-Ofast"}).out, "0\n");
  EXPECT_EQ(build_and_run(source, {"-O2"}).out, "1e-310\n");
}

// --coverage: the notes file at compile time, the data file when the
// program runs, both under the program's dump name.
TEST_F(TargetRuntime, CoverageProgramWritesItsData) {
  auto r = build_and_run("int main(void) { return 0; }\n", {"--coverage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testkit::file_exists(dir / "prog-p.gcno"));
  EXPECT_TRUE(testkit::file_exists(dir / "prog-p.gcda"));
}

// Undefined-behaviour checks report through the minimal runtime: a
// recoverable check prints its line and goes on, an unrecoverable one
// aborts, a trapping one stops at an undefined instruction.
TEST_F(TargetRuntime, UndefinedBehaviourSanitizer) {
  const char *source =
      "#include <limits.h>\n"
      "#include <stdio.h>\n"
      "int main(int argc, char **argv) { (void)argv; int x = INT_MAX;\n"
      "  x += argc; printf(\"%d\\n\", x != 0); return 0; }\n";
  auto recover = build_and_run(source, {"-fsanitize=undefined"});
  EXPECT_TRUE(recover.exited);
  EXPECT_EQ(recover.status, 0);
  EXPECT_EQ(recover.out, "1\n");
  EXPECT_EQ(recover.err, "ubsan: add-overflow\n");
  auto abort_run = build_and_run(
      source, {"-fsanitize=undefined", "-fno-sanitize-recover=undefined"});
  EXPECT_FALSE(abort_run.exited);
  EXPECT_EQ(abort_run.term_signal, SIGABRT);
  EXPECT_EQ(abort_run.out, "");
  auto trap = build_and_run(
      source, {"-fsanitize=undefined", "-fsanitize-trap=undefined"});
  EXPECT_FALSE(trap.exited);
  EXPECT_EQ(trap.term_signal, SIGILL);
}

// The sanitizers whose run-time libraries exist for another C library than
// musl only are refused by the compiler proper with one clear message.
TEST_F(TargetRuntime, SanitizersWithoutARuntimeAreRefused) {
  testkit::write_file(dir / "p.c", "int main(void) { return 0; }\n");
  for (const char *name : {"address", "thread", "leak", "hwaddress"}) {
    SCOPED_TRACE(name);
    auto r = vx({std::string("-fsanitize=") + name, "-c", "p.c"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vexcomp: error: '-fsanitize=") + name +
                         "' needs a run-time library that this tool set "
                         "does not have for the target\n");
    EXPECT_FALSE(testkit::file_exists(dir / "p.o"));
  }
}

TEST_F(TargetRuntime, OpenMpLinkIsRefusedClearly) {
  testkit::write_file(dir / "p.c", "int main(void) { return 0; }\n");
  auto r = vx({"-fopenmp", "p.c", "-o", "p"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: error: -fopenmp: this tool set has no OpenMP "
                   "runtime for the target, so OpenMP programs cannot be "
                   "linked\n");
  EXPECT_FALSE(testkit::file_exists(dir / "p"));
}

// The compiler's own headers: C11 atomics (the implementation does not
// claim __STDC_NO_ATOMICS__) with threads, and the NEON and ACLE
// intrinsics of the code generator.
TEST_F(TargetRuntime, CompilerHeadersForAtomicsAndIntrinsics) {
  const char *atomics =
      "#ifdef __STDC_NO_ATOMICS__\n#error atomics claimed missing\n#endif\n"
      "#include <stdatomic.h>\n"
      "#include <pthread.h>\n"
      "#include <stdio.h>\n"
      "static atomic_int count = ATOMIC_VAR_INIT(0);\n"
      "static atomic_flag flag = ATOMIC_FLAG_INIT;\n"
      "static void *add(void *p) { (void)p;\n"
      "  for (int i = 0; i < 10000; ++i)\n"
      "    atomic_fetch_add_explicit(&count, 1, memory_order_relaxed);\n"
      "  return 0; }\n"
      "int main(void) { pthread_t t[4];\n"
      "  for (int i = 0; i < 4; ++i) pthread_create(&t[i], 0, add, 0);\n"
      "  for (int i = 0; i < 4; ++i) pthread_join(t[i], 0);\n"
      "  int expected = 40000;\n"
      "  int swapped = atomic_compare_exchange_strong(&count, &expected, 1);\n"
      "  printf(\"%d %d %d %d\\n\", swapped, atomic_load(&count),\n"
      "         atomic_flag_test_and_set(&flag), atomic_flag_test_and_set(&flag));\n"
      "  return 0; }\n";
  auto a = build_and_run(atomics, {"-std=c11", "-O2", "-pthread"});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, "1 1 0 1\n");

  const char *neon =
      "#include <arm_neon.h>\n"
      "#include <arm_acle.h>\n"
      "#include <arm_fp16.h>\n"
      "#include <stdio.h>\n"
      "int main(void) { int32_t in[4] = {1, 2, 3, 4}, out[4];\n"
      "  int32x4_t v = vld1q_s32(in);\n"
      "  v = vmlaq_s32(v, v, vdupq_n_s32(10));\n"
      "  vst1q_s32(out, v);\n"
      "  float32x2_t f = vpadd_f32(vdup_n_f32(1.5f), vdup_n_f32(2.0f));\n"
      "  printf(\"%d %d %d %d %g %u\\n\", out[0], out[1], out[2], out[3],\n"
      "         (double)vget_lane_f32(f, 0), __clz(1u));\n"
      "  return 0; }\n";
  auto n = build_and_run(neon, {"-mfpu=neon", "-O2"});
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(n.out, "11 22 33 44 3 31\n");
}

// The driver finds the target's binary tools in the tree, not the build
// machine's.
TEST_F(TargetRuntime, BinaryToolsComeFromTheTree) {
  for (const char *tool : {"ld", "objcopy", "strip", "ar", "nm", "ranlib"}) {
    SCOPED_TRACE(tool);
    auto r = vx({std::string("-print-prog-name=") + tool});
    EXPECT_EQ(r.status, 0);
    std::string path = r.out.substr(0, r.out.find('\n'));
    EXPECT_NE(path.find("/" + machine + "/bin/" + tool), std::string::npos)
        << path;
    auto version = testkit::run_program({path, "--version"});
    EXPECT_EQ(version.status, 0) << path;
  }
}

}  // namespace
