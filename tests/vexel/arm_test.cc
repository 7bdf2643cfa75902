// The ARM target's option canonicalisation, through the spec functions as the
// self specs call them.
#include "vexel/common/config/arm/arm-common.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string call(const char *(*fn)(int, const char **),
                 std::vector<const char *> args) {
  const char *r = fn(static_cast<int>(args.size()), args.data());
  return r ? r : "<none>";
}

TEST(ArmCanonArch, CanonicalNames) {
  struct Case {
    // Key and value pairs. The fpu value overrides what the arch or cpu brings along: armv7-a+fp
    // with fpu neon gives armv7-a+simd, the canonical spelling of neon.
    std::vector<const char *> args;
    // Chooses the multilib variant of the function, which must give the same name for the default
    // configuration.
    bool multilib;
    const char *want;
  } cases[] = {
      // The configured default: only "fp" fits inside the target.
      {{"arch", "armv7-a", "fpu", "vfpv3-d16", "abi", "hard"}, false,
       "armv7-a+fp"},
      {{"arch", "armv7-a", "fpu", "vfpv3-d16", "abi", "hard"}, true,
       "armv7-a+fp"},
      // Subsets of a later candidate are dropped in the backward pass.
      {{"cpu", "cortex-a9", "abi", "hard"}, false, "armv7-a+mp+sec+neon-fp16"},
      // A soft float ABI clears the base VFP feature: no FPU extension fits.
      {{"cpu", "cortex-a9", "abi", "soft"}, false, "armv7-a+mp+sec"},
      {{"arch", "armv7-a+fp", "fpu", "neon", "abi", "hard"}, false,
       "armv7-a+simd"},
      {{"arch", "armv7-a+neon", "abi", "hard"}, false, "armv7-a+simd"},
      {{"arch", "armv7-a+simd", "abi", "hard"}, false, "armv7-a+simd"},
      // An explicit FPU replaces the CPU's own.
      {{"cpu", "cortex-a9", "fpu", "vfpv3-d16", "abi", "hard"}, false,
       "armv7-a+mp+sec+fp"},
      {{"arch", "armv7-m"}, false, "armv7-m"},
      {{"arch", "armv7-a", "abi", "soft"}, false, "armv7-a"},
      // A later pair replaces an earlier one.
      {{"arch", "armv4", "arch", "armv7-a", "fpu", "vfpv3-d16", "abi", "hard"},
       false, "armv7-a+fp"},
  };
  for (const auto &c : cases) {
    auto fn = c.multilib ? arm_canon_arch_multilib_option
                         : arm_canon_arch_option;
    // The label is the value of the first pair, so each case needs at least two words.
    EXPECT_EQ(call(fn, c.args), c.want) << c.args[1];
  }
}

TEST(ArmCanonArch, UnknownNamesGiveEmptyResultAndReport) {
  // Capturing lasts until GetCapturedStderr, so the messages of all four calls end up in one
  // string and are searched together.
  testing::internal::CaptureStderr();
  // A bad suffix is reported and dropped, but the architecture survives: armv7-a+foo gives
  // armv7-a. Only an unknown FPU or CPU name, as in the later calls, makes the whole result empty.
  EXPECT_EQ(call(arm_canon_arch_option, {"arch", "armv7-a+foo"}), "armv7-a");
  EXPECT_EQ(call(arm_canon_arch_option, {"arch", "armv4+fp"}), "armv4");
  EXPECT_EQ(call(arm_canon_arch_option, {"arch", "armv7-a", "fpu", "vfpv3d16"}),
            "");
  EXPECT_EQ(call(arm_canon_arch_option, {"cpu", "cortex-a99"}), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("does not support feature"), std::string::npos) << err;
  // The names come in table order, removals and aliases included, which is the order of the
  // armv7_a rows in FeatureRowsGivenByNumber. A change to that table must be made in both places.
  EXPECT_NE(err.find("valid feature names are: mp sec fp vfpv3 "
                     "vfpv3-d16-fp16 vfpv3-fp16 vfpv4-d16 vfpv4 simd "
                     "neon-fp16 neon-vfpv4 nosimd nofp vfpv3-d16 neon "
                     "neon-vfpv3"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("armv4 does not take any feature options"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("target: vfpv3d16"), std::string::npos) << err;
  EXPECT_NE(err.find("target: cortex-a99"), std::string::npos) << err;
}

TEST(ArmTables, CpuAliases) {
  // A hidden alias is accepted but never offered.
  const arm_cpu_row *row = arm_parse_cpu_name("-mcpu", "strongarm1100", true);
  ASSERT_NE(row, nullptr);
  // An alias leads to the row of the real CPU, so name() gives that CPU's name and not the word
  // that was looked up.
  EXPECT_STREQ(row->name(), "strongarm");
  testing::internal::CaptureStderr();
  EXPECT_EQ(arm_parse_cpu_name("-mcpu", "nosuchcpu", true), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  // The blank after the name matters: without it the hidden strongarm1100 would match as well.
  EXPECT_NE(err.find("strongarm110 "), std::string::npos) << err;
  EXPECT_EQ(err.find("strongarm1100"), std::string::npos) << err;
  EXPECT_NE(err.find(" native"), std::string::npos) << err;

  // The suffix is not part of the lookup: cortex-a9+nofp finds the plain cortex-a9 row, whose
  // architecture is the bare armv7-a.
  const arm_cpu_row *a9 = arm_parse_cpu_name("-mcpu", "cortex-a9+nofp", false);
  ASSERT_NE(a9, nullptr);
  EXPECT_STREQ(a9->name(), "cortex-a9");
  EXPECT_STREQ(a9->arch()->name(), "armv7-a");
  EXPECT_EQ(arm_fpu_table_size, 21u);
  EXPECT_EQ(arm_arch_table_size, 34u);
  EXPECT_EQ(arm_cpu_table_size, 91u);
}

// The feature numbers that pin the numbering: rows whose features are
// published as numbers, compared as sets.
TEST(ArmTables, FeatureRowsGivenByNumber) {
  // A list ends at the first 0, so 0 cannot be a feature number. Turning it into a set makes order
  // irrelevant, which is why the expected numbers need not be sorted.
  auto set_of = [](const unsigned char *list) {
    std::set<int> s;
    for (; *list; ++list)
      s.insert(*list);
    return s;
  };
  const struct {
    const char *cpu;
    std::set<int> features;
  } cpus[] = {
      {"generic-armv7-a", {2, 6, 9, 16, 26, 30, 32, 36, 39, 41, 50, 52, 55, 58}},
      {"cortex-a9",
       {2, 6, 7, 9, 16, 22, 26, 28, 30, 36, 39, 41, 43, 50, 51, 52, 55, 58}},
      {"cortex-a7", {2,  6,  7,  9,  16, 15, 22, 26, 28, 30, 36,
                     38, 39, 41, 43, 50, 51, 52, 55, 57, 58, 65}},
      {"cortex-a53", {2,  6,  7,  9,  16, 15, 18, 22, 26, 28, 30, 36, 37,
                      38, 39, 41, 43, 50, 51, 52, 55, 56, 57, 58, 65}},
      {"arm10e", {16, 36, 39, 50, 52, 55, 58}},
      {"cortex-m4", {6, 9, 16, 26, 28, 30, 36, 38, 41, 50, 48, 52, 57, 58}},
  };
  for (const auto &c : cpus) {
    const arm_cpu_row *row = arm_parse_cpu_name("-mcpu", c.cpu, false);
    ASSERT_NE(row, nullptr) << c.cpu;
    EXPECT_EQ(set_of(row->features()), c.features) << c.cpu;
  }
  const struct {
    const char *name;
    // remove marks an extension whose features are taken away, so nofp lists what it clears. alias
    // marks a second spelling with the same features as another entry: neon equals simd, and
    // vfpv3-d16 equals fp.
    bool remove, alias;
    std::set<int> features;
  } armv7_a[] = {
      {"mp", false, false, {22}},
      {"sec", false, false, {51}},
      {"fp", false, false, {30, 52, 55}},
      {"vfpv3", false, false, {30, 43, 52, 55}},
      {"vfpv3-d16-fp16", false, false, {28, 30, 52, 55}},
      {"vfpv3-fp16", false, false, {28, 30, 43, 52, 55}},
      {"vfpv4-d16", false, false, {28, 30, 38, 52, 55}},
      {"vfpv4", false, false, {28, 30, 38, 43, 52, 55}},
      {"simd", false, false, {7, 30, 43, 52, 55}},
      {"neon-fp16", false, false, {7, 28, 30, 43, 52, 55}},
      {"neon-vfpv4", false, false, {7, 28, 30, 38, 43, 52, 55}},
      {"nosimd", true, false, {3, 7, 17, 25, 43, 45}},
      {"nofp", true, false,
       {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56}},
      {"vfpv3-d16", false, true, {30, 52, 55}},
      {"neon", false, true, {7, 30, 43, 52, 55}},
      {"neon-vfpv3", false, true, {7, 30, 43, 52, 55}},
  };
  const arm_arch_row *arch = arm_parse_arch_name("-march", "armv7-a", false);
  ASSERT_NE(arch, nullptr);
  const arm_extension *e = arch->extensions();
  // Walks the driver's table in step with the expected one, so the order of the entries is checked
  // too.
  for (const auto &want : armv7_a) {
    // Stops at the end mark if the real table is shorter, before e can move past it.
    ASSERT_NE(e->name(), nullptr) << want.name;
    EXPECT_STREQ(e->name(), want.name);
    EXPECT_EQ(e->remove, want.remove) << want.name;
    EXPECT_EQ(e->alias, want.alias) << want.name;
    EXPECT_EQ(set_of(e->features()), want.features) << want.name;
    ++e;
  }
  // The entry with a null name ends the table; finding it here proves that there are no extensions
  // beyond those expected.
  EXPECT_EQ(e->name(), nullptr);
  EXPECT_EQ(set_of(arm_all_fpu_features),
            (std::set<int>{7, 38, 55, 43, 30, 56, 17, 52, 28}));
  EXPECT_EQ(set_of(arm_multilib_ignored_features),
            (std::set<int>{19, 13, 4, 62, 53, 47, 42, 33}));
}

TEST(ArmSpecFunctions, ModeEndiannessAndAutoFpu) {
  // M-profile cores run only Thumb code and armv4 has none, so these two are forced; armv7-a has
  // both and gets -mthumb, as does an empty argument list.
  EXPECT_EQ(call(arm_target_mode, {"arch", "armv7-m"}), "-mthumb");
  EXPECT_EQ(call(arm_target_mode, {"arch", "armv4"}), "-marm");
  EXPECT_EQ(call(arm_target_mode, {"arch", "armv7-a"}), "-mthumb");
  EXPECT_EQ(call(arm_target_mode, {}), "-mthumb");
  EXPECT_EQ(call(arm_target_mode, {"cpu", "cortex-m3"}), "-mthumb");
  // The last "arch" wins over any "cpu".
  EXPECT_EQ(call(arm_target_mode, {"cpu", "cortex-m3", "arch", "armv4"}),
            "-marm");

  // The first word gives the byte order. Big-endian alone is not enough: armv7-a gets --be8 but
  // armv5te does not, while an explicit be8 needs no architecture.
  EXPECT_EQ(call(arm_be8_option, {"big", "arch", "armv7-a"}), "--be8");
  EXPECT_EQ(call(arm_be8_option, {"little", "arch", "armv7-a"}), "");
  EXPECT_EQ(call(arm_be8_option, {"big", "arch", "armv5te"}), "");
  EXPECT_EQ(call(arm_be8_option, {"big", "be8"}), "--be8");
  EXPECT_EQ(call(arm_be8_option, {}), "");

  // The first call with a plain architecture keeps the initial name.
  EXPECT_EQ(call(arm_asm_auto_mfpu, {"arch", "armv7-a"}), "-mfpu=softvfp");
  // Keep these calls in order, with no other call of this function before them: it starts at
  // softvfp, changes only when the architecture names an FPU, and then keeps that name.
  EXPECT_EQ(call(arm_asm_auto_mfpu, {"arch", "armv7-a+neon-vfpv4"}),
            "-mfpu=neon-vfpv4");
  // The last name found is kept.
  EXPECT_EQ(call(arm_asm_auto_mfpu, {"arch", "armv7-a"}), "-mfpu=neon-vfpv4");

  EXPECT_EQ(call(arm_rewrite_mcpu, {"cortex-a9+nofp"}), "cortex-a9+nofp");
  // The last argument is the one returned; the "x" before it is ignored.
  EXPECT_EQ(call(arm_rewrite_march, {"x", "armv7-a+simd"}), "armv7-a+simd");
}

TEST(ArmSpecFunctions, TruncationAndRewrite) {
  // Cuts at the first "." or "+", so both the second half of a big.LITTLE pair and the feature
  // suffix go.
  EXPECT_STREQ(arm_truncate_cpu_name("cortex-a15.cortex-a7+nofp"),
               "cortex-a15");
  EXPECT_STREQ(arm_truncate_cpu_name("cortex-a9+nofp"), "cortex-a9");
  EXPECT_STREQ(arm_rewrite_selected_arch("armv7-a"), "armv7-a");
  // FPU-only extensions vanish; the others come in name order.
  EXPECT_STREQ(arm_rewrite_selected_arch("armv7-a+sec+fp+mp"), "armv7-a+mp+sec");
}

}  // namespace

#include "vexel/common/config/arm/arm-native.h"
#include "common/temp_dir.h"
#include "common/run_program.h"

namespace {

// Each test gets its own directory, and detect rewrites the cpuinfo file in it for every call, so
// one test can try several machines.
class NativeCpu : public ::testing::Test {
protected:
  std::string detect(const char *what, const std::string &cpuinfo) {
    testkit::write_file(dir / "cpuinfo", cpuinfo);
    // Must be set before the call, as this is how local_cpu_detect is led to the made-up file and
    // away from the host's own data.
    setenv("VEXEL_CPUINFO", (dir / "cpuinfo").c_str(), 1);
    std::vector<const char *> args;
    // A null what means calling with no arguments at all, not with a null argument.
    if (what)
      args.push_back(what);
    const char *r = local_cpu_detect(static_cast<int>(args.size()),
                                     args.data());
    // Removed again at once, so that later code in this process does not see the made-up file.
    unsetenv("VEXEL_CPUINFO");
    // The text is copied before the free below, because the result is heap memory owned by the
    // caller.
    std::string s = r ? r : "<none>";
    free(const_cast<char *>(r));
    return s;
  }
  testkit::TempDir dir;
};

TEST_F(NativeCpu, MapsThePartNumber) {
  const std::string a53 = "processor\t: 0\nCPU implementer\t: 0x41\n"
                          "CPU architecture: 8\nCPU part\t: 0xd03\n";
  EXPECT_EQ(detect("cpu", a53), "-mcpu=cortex-a53");
  EXPECT_EQ(detect("tune", a53), "-mtune=cortex-a53");
  EXPECT_EQ(detect("arch", a53), "-march=armv8-a+crc+simd");
  // This input has blanks where the one above has tabs, so both forms around the colon have to be
  // understood.
  EXPECT_EQ(detect("arch", "CPU implementer : 0x41\nCPU part\t: 0xc07\n"),
            "-march=armv7ve+simd");
  EXPECT_EQ(detect("cpu", "CPU implementer : 0x41\nCPU part\t: 0xd0b\n"),
            "-mcpu=cortex-a76");
}

// The fallback depends on the option asked for: cpu gives arm10e, tune gives generic-armv7-a and
// arch gives armv7-a. A part number counts only after a known implementer line, so order within
// the file matters.
TEST_F(NativeCpu, FallsBackToTheConfiguredDefaults) {
  // Part line before any implementer line.
  EXPECT_EQ(detect("cpu", "CPU part\t: 0xd03\nCPU implementer\t: 0x41\n"),
            "-mcpu=arm10e");
  // Another vendor.
  EXPECT_EQ(detect("tune", "CPU implementer\t: 0x51\nCPU part\t: 0xd03\n"),
            "-mtune=generic-armv7-a");
  // An unknown part.
  EXPECT_EQ(detect("arch", "CPU implementer\t: 0x41\nCPU part\t: 0x123\n"),
            "-march=armv7-a");
  EXPECT_EQ(detect("fpu", ""), "-mfpu=vfpv3-d16");
  // No argument and an unknown word are both answered like "arch", so the result is still a usable
  // option and not null.
  EXPECT_EQ(detect(nullptr, ""), "-march=armv7-a");
  EXPECT_EQ(detect("bogus", ""), "-march=armv7-a");
}

}  // namespace
