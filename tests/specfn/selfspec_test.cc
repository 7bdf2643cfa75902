// Option-default specs and self specs: the switch list that the later specs
// see after the driver rewrote its command line.
#include "harness.h"

#include "vexel/vexel-selfspec.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace specfn_test;

namespace {

// The words are switch texts without their leading dash. The lists are compared whole, so a
// changed order fails a row just as a wrong value does.
struct Case {
  const char *title;
  Words given;
  Words expected;  // live switches afterwards, in order
};

class SelfSpecs : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    reset_environment();
    selfspec_env = self_spec_environment();
  }
  void TearDown() override { clear_switches(); }
};

TEST_P(SelfSpecs, SettleTheTargetOptions) {
  const Case &c = GetParam();
  set_switches(c.given);
  // The order matters: the configured defaults go in first, and the self specs then work on given
  // and default switches alike. With nothing given, the default march=armv7-a comes from this call
  // and the next one replaces it by march=armv7-a+fp, which is why march ends up last.
  apply_option_default_specs();
  apply_driver_self_specs();
  EXPECT_EQ(live_switch_texts(), c.expected) << c.title;
}

// The defaults that follow the tuning one when the command line gives none of these four. Rows
// that give one of them spell the list out, because the given switch stays in front and its
// default is left out.
const Words kDefaultTail = {"mfloat-abi=hard", "mfpu=vfpv3-d16",
                            "mabi=aapcs-linux", "mtls-dialect=olvat"};

Words with(Words head, const Words &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Given switches other than -march lead, then come the missing defaults, the mode and the two
// architecture switches. In the row with march=armv7-a+fp and mfpu=neon the given march disappears
// from the front: the named FPU takes the place of +fp, and armv7-a+simd is added at the end as
// both mlibarch and march.
INSTANTIATE_TEST_SUITE_P(
    Table, SelfSpecs,
    testing::Values(
        Case{"no target options",
             {},
             with({"mtune=generic-armv7-a"},
                  with(kDefaultTail,
                       {"mthumb", "mlibarch=armv7-a+fp", "march=armv7-a+fp"}))},
        // The default FPU takes the place of the CPU's own.
        Case{"a CPU suppresses the architecture and tuning defaults",
             {"mcpu=cortex-a9"},
             with({"mcpu=cortex-a9"},
                  with(kDefaultTail, {"mthumb", "mlibarch=armv7-a+mp+sec+fp",
                                      "march=armv7-a+mp+sec+fp"}))},
        Case{"a CPU with its own FPU",
             {"mcpu=cortex-a9", "mfpu=auto"},
             {"mcpu=cortex-a9", "mfpu=auto", "mfloat-abi=hard",
              "mabi=aapcs-linux", "mtls-dialect=olvat", "mthumb",
              "mlibarch=armv7-a+mp+sec+neon-fp16",
              "march=armv7-a+mp+sec+neon-fp16"}},
        Case{"a soft float ABI keeps its own value",
             {"mfloat-abi=soft"},
             {"mfloat-abi=soft", "mtune=generic-armv7-a", "mfpu=vfpv3-d16",
              "mabi=aapcs-linux", "mtls-dialect=olvat", "mthumb",
              "mlibarch=armv7-a", "march=armv7-a"}},
        Case{"a given FPU is kept",
             {"march=armv7-a+fp", "mfpu=neon"},
             {"mfpu=neon", "mtune=generic-armv7-a", "mfloat-abi=hard",
              "mabi=aapcs-linux", "mtls-dialect=olvat", "mthumb",
              "mlibarch=armv7-a+simd", "march=armv7-a+simd"}},
        Case{"-marm is kept and no mode is added",
             {"marm"},
             with({"marm", "mtune=generic-armv7-a"},
                  with(kDefaultTail,
                       {"mlibarch=armv7-a+fp", "march=armv7-a+fp"}))},
        Case{"an M-profile architecture picks Thumb",
             {"march=armv7-m", "mfloat-abi=soft", "mfpu=auto"},
             {"mfloat-abi=soft", "mfpu=auto", "mtune=generic-armv7-a",
              "mabi=aapcs-linux", "mtls-dialect=olvat", "mthumb",
              "mlibarch=armv7-m", "march=armv7-m"}},
        Case{"an architecture without Thumb-2 picks ARM",
             {"march=armv4", "mfloat-abi=soft"},
             {"mfloat-abi=soft", "mtune=generic-armv7-a", "mfpu=vfpv3-d16",
              "mabi=aapcs-linux", "mtls-dialect=olvat", "marm",
              "mlibarch=armv4", "march=armv4"}}),
    [](const testing::TestParamInfo<Case> &info) {
      // Parameter names may hold just letters, digits and underscores, so the titles cannot serve.
      // A row inserted in the middle renames the ones after it; the title in the failure text
      // still identifies it.
      return "case" + std::to_string(info.index);
    });

// The self specs that are not about the target, one at a time.
struct OneSpec {
  const char *title;
  // Position in driver_self_specs. The rows depend on the order of that array: a spec inserted
  // before position 6 would make the -pthread rows test a different one.
  int index;
  Words given;
  Words expected;
};

class BuiltinSelfSpec : public testing::TestWithParam<OneSpec> {
protected:
  void SetUp() override {
    reset_environment();
    selfspec_env = self_spec_environment();
  }
  void TearDown() override { clear_switches(); }
};

TEST_P(BuiltinSelfSpec, RewritesTheCommandLine) {
  const OneSpec &c = GetParam();
  set_switches(c.given);
  apply_self_spec(driver_self_specs[c.index]);
  EXPECT_EQ(live_switch_texts(), c.expected) << c.title;
}

// The pairs mark where a spec stops acting: a bare dump option gets "=." but one with "=x" is left
// alone, and 2 parallel loops bring in -pthread where 1 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, BuiltinSelfSpec,
    testing::Values(
        OneSpec{"bare dump option gets a value", 0, {"fdump-final-insns"},
                {"fdump-final-insns=."}},
        OneSpec{"dump option with a value stays", 0,
                {"fdump-final-insns=x"}, {"fdump-final-insns=x"}},
        OneSpec{"-fopenmp adds -pthread", 6, {"fopenmp"},
                {"fopenmp", "pthread"}},
        OneSpec{"-fopenacc adds -pthread", 6, {"fopenacc"},
                {"fopenacc", "pthread"}},
        OneSpec{"two parallel loops add -pthread", 6,
                {"ftree-parallelize-loops=2"},
                {"ftree-parallelize-loops=2", "pthread"}},
        OneSpec{"one parallel loop does not", 6,
                {"ftree-parallelize-loops=1"}, {"ftree-parallelize-loops=1"}},
        OneSpec{"nothing to add", 6, {"O2"}, {"O2"}},
        OneSpec{"transactional memory adds -pthread", 7, {"folvat-tm"},
                {"folvat-tm", "pthread"}},
        OneSpec{"-fmultiflags is removed", 8, {"fmultiflags", "O2"},
                {"O2"}}),
    [](const testing::TestParamInfo<OneSpec> &info) {
      return "case" + std::to_string(info.index);
    });

TEST(SelfSpec, RemovedSwitchesStayRemovedForLaterSpecs) {
  reset_environment();
  selfspec_env = self_spec_environment();
  set_switches({"march=native"});
  setenv("VEXEL_CPUINFO", "/nonexistent/cpuinfo", 1);
  apply_self_spec(driver_self_specs[1]);
  unsetenv("VEXEL_CPUINFO");
  // Without a readable processor description the configured architecture
  // takes the place of "native".
  EXPECT_EQ(live_switch_texts(), Words{"march=armv7-a"});
  // The removed switch keeps its slot at index 0 and is marked instead, so code that walks the
  // array has to look at live_state.
  EXPECT_TRUE(switches[0].live_state & SWITCH_IGNORE_PERMANENTLY);
  // A later spec no longer sees the removed switch.
  EXPECT_EQ(expand("%{march=native:N}%{march=*:-march=%*}"),
            Words{"-march=armv7-a"});
  clear_switches();
}

TEST(SelfSpec, OptionsGoThroughTheInstalledRecorder) {
  reset_environment();
  // Static so that the lambda below can reach it without a capture, and cleared because it keeps
  // its contents when the test is repeated in one process.
  static std::vector<std::string> recorded;
  recorded.clear();
  selfspec_env.record_switch = [](const char *text, int n, const char *const *w,
                                  bool validated, bool known) {
    std::string line = text;
    for (int i = 0; i < n; ++i)
      line += std::string(" ") + w[i];
    line += validated ? " validated" : "";
    line += known ? " known" : "";
    recorded.push_back(line);
  };
  // -o and the compare-debug options are recorded as they stand.
  apply_self_spec("-o out.o -fcompare-debug=-O0 -fcompare-debug-second");
  EXPECT_EQ(recorded, (std::vector<std::string>{
                          "-o out.o known", "-fcompare-debug=-O0 known",
                          "-fcompare-debug-second known"}));
  // The recorder is global state, so the standard one goes back before another test records
  // switches.
  selfspec_env = self_spec_environment();
}

TEST(SelfSpec, OptionDefaultWithoutConfigureDefaultDoesNothing) {
  reset_environment();
  apply_option_default_spec("nosuch", "-m%(VALUE)");
  EXPECT_EQ(n_switches, 0);
  apply_option_default_spec("mode", "-m%(VALUE)");
  EXPECT_EQ(live_switch_texts(), Words{"mthumb"});
  clear_switches();
  apply_option_default_spec("abi", "-mabi=%(VALUE) -mx=%(VALUE)");
  EXPECT_EQ(live_switch_texts(),
            (Words{"mabi=aapcs-linux", "mx=aapcs-linux"}));
  clear_switches();
}

TEST(SelfSpec, ProducedWordsMustBeOptions) {
  reset_environment();
  // The exit happens in a child process, so neither it nor the -O2 ahead of the bad word affects
  // the switch list here.
  EXPECT_EXIT(apply_self_spec("-O2 foo"), testing::ExitedWithCode(1),
              "switch 'foo' does not start with '-'");
  EXPECT_EXIT(apply_self_spec("-"), testing::ExitedWithCode(1),
              "spec-generated switch is just '-'");
}

TEST(SelfSpec, SpecListSelfSpecAddsOptions) {
  reset_environment();
  apply_self_spec("-DX");
  // -D takes an argument, so the joined spelling is recorded as the switch D with the argument X,
  // and the two are shown with a blank between them.
  EXPECT_EQ(live_switch_texts(), Words{"D X"});
  clear_switches();
}

TEST(SelfSpec, ConfigureTimeOptionsForOtherPrograms) {
  reset_environment();
  set_switches({"mcpu=cortex-a9"});
  std::vector<std::string> seen;
  // These are the option defaults alone: march has no +fp and there is no mlibarch, since those
  // come from the self specs. Had the -mcpu above counted, march and mtune would be missing.
  driver_get_configure_time_options(
      [](const char *text, void *data) {
        static_cast<std::vector<std::string> *>(data)->push_back(text);
      },
      &seen);
  // The command line does not count: the defaults of an empty one.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "march=armv7-a", "mtune=generic-armv7-a",
                      "mfloat-abi=hard", "mfpu=vfpv3-d16", "mabi=aapcs-linux",
                      "mtls-dialect=olvat"}));
  // The call leaves the list empty, so the -mcpu set above is gone as well and there is nothing to
  // clear.
  EXPECT_EQ(n_switches, 0);
}

}  // namespace
