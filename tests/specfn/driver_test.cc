// The driver as users meet it: the compiler command that a compilation gets
// once the option-default and self specs, spec files and spec functions have
// had their say.  The phase programs are the stand-ins of the test kit.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/kit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;
// Adds to the kit's fixture a way to look up what a phase program was given. The tests run the
// driver, then judge it by the log of the programs it started.
class DriverSpecs : public testkit::KitDriverTest {
protected:

  // Arguments of the first run of `program`.
  Words args_of(const std::string &program) {
    for (const testkit::PhaseRun &r : testkit::read_phase_log(log))
      if (r.program == program)
        return r.args;
    // A marker instead of an empty list, so that a program that never ran differs from one run
    // without arguments and is easy to spot in a failure message.
    return {"<not run>"};
  }
};

// The words of `part`, in that order and next to each other, inside `all`.
bool contains_run(const Words &all, const Words &part) {
  // Being next to each other matters for options whose value is a separate word: {"-D",
  // "FROM_SPECS"} must not match a -D that belongs to another name. An empty part is found in any
  // list.
  return std::search(all.begin(), all.end(), part.begin(), part.end()) !=
         all.end();
}

bool contains(const Words &all, const std::string &word) {
  return std::find(all.begin(), all.end(), word) != all.end();
}

bool has_prefix(const Words &all, const std::string &prefix) {
  // With 0 as the position, rfind can match at the start of the word alone, so "-mcpu=" in the
  // middle of a word does not count.
  for (const std::string &w : all)
    if (w.rfind(prefix, 0) == 0)
      return true;
  return false;
}

TEST_F(DriverSpecs, CompilationGetsTheSettledTargetOptions) {
  testkit::RunResult r = vexel({"-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  Words cc = args_of("vexcomp");
  EXPECT_TRUE(contains_run(cc, {"-dumpbase", "x.c", "-dumpbase-ext", ".c"}))
      << testing::PrintToString(cc);
  // Compared as one run, so the order of the settled options is tested along with their values.
  EXPECT_TRUE(contains_run(
      cc, {"-mtune=generic-armv7-a", "-mfloat-abi=hard", "-mfpu=vfpv3-d16",
           "-mabi=aapcs-linux", "-mtls-dialect=olvat", "-mthumb",
           "-mlibarch=armv7-a+fp", "-march=armv7-a+fp"}))
      << testing::PrintToString(cc);
  // The default -march=armv7-a gave way to the canonical name; no -mcpu=.
  EXPECT_FALSE(contains(cc, "-march=armv7-a"));
  EXPECT_FALSE(has_prefix(cc, "-mcpu="));
}

TEST_F(DriverSpecs, UserTargetOptionsWinOverTheDefaults) {
  // Words in present must match whole: "-march=armv7-a" in the soft-float row is not satisfied by
  // "-march=armv7-a+fp". The last field holds beginnings, so "-mtune=" rules out that option with
  // any value.
  struct {
    Words options;
    Words present;
    Words absent_prefixes;
  } cases[] = {
      {{"-mcpu=cortex-a9"},
       {"-mcpu=cortex-a9", "-march=armv7-a+mp+sec+fp"},
       {"-mtune="}},
      {{"-mfloat-abi=soft"}, {"-mfloat-abi=soft", "-march=armv7-a"},
       {"-mfloat-abi=hard"}},
      {{"-mfpu=neon", "-march=armv7-a+fp"},
       {"-mfpu=neon", "-march=armv7-a+simd"},
       {"-mfpu=vfpv3-d16"}},
      {{"-marm"}, {"-marm"}, {"-mthumb"}},
      {{"-fopenmp"}, {"-fopenmp", "-D_REENTRANT"}, {}},
      {{"-ftree-parallelize-loops=1"}, {}, {"-D_REENTRANT"}},
  };
  for (const auto &c : cases) {
    // args_of returns the first matching run, so without this each case would be judged by the
    // command of the first one.
    testkit::remove_tree(log);
    Words args = c.options;
    args.insert(args.end(), {"-c", "x.c"});
    testkit::RunResult r = vexel(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    Words cc = args_of("vexcomp");
    for (const std::string &w : c.present)
      EXPECT_TRUE(contains(cc, w)) << w << " in " << testing::PrintToString(cc);
    for (const std::string &p : c.absent_prefixes)
      EXPECT_FALSE(has_prefix(cc, p))
          << p << " in " << testing::PrintToString(cc);
  }
}

TEST_F(DriverSpecs, NativeArchitectureComesFromTheProcessor) {
  // The processor is described by a file made here and named in VEXEL_CPUINFO, so the result does
  // not depend on the machine that runs the test.
  testkit::write_file(work / "cpuinfo",
                      "processor\t: 0\nCPU implementer\t: 0x41\n"
                      "CPU architecture: 7\nCPU part\t: 0xc09\n");
  testkit::RunResult r = vexel({"-march=native", "-c", "x.c"},
                               {{"VEXEL_CPUINFO", work / "cpuinfo"}});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  Words cc = args_of("vexcomp");
  EXPECT_TRUE(contains(cc, "-march=armv7-a+mp+sec+neon-fp16"))
      << testing::PrintToString(cc);
  EXPECT_FALSE(contains(cc, "-march=native"));
}

TEST_F(DriverSpecs, UserSpecsFileAddsSelfSpecsAndRows) {
  // A blank line ends the text of a spec. The first entry adds an option to the driver's own
  // command line; the second is a row that tells how to compile files ending in .zz, with %i
  // standing for the input file.
  testkit::write_file(work / "my.specs",
                      "*self_spec:\n-DFROM_SPECS\n\n.zz:\nvexcomp -zz %i\n");
  testkit::write_file(work / "a.zz", "");
  testkit::RunResult r = vexel({"-specs=my.specs", "-c", "x.c", "a.zz"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<testkit::PhaseRun> runs = testkit::read_phase_log(log);
  // There is one compiler run for each of the two inputs, so args_of, which shows the first, is
  // not enough.
  bool saw_define = false, saw_row = false;
  for (const testkit::PhaseRun &run : runs) {
    if (run.program != "vexcomp")
      continue;
    if (contains_run(run.args, {"-D", "FROM_SPECS"}))
      saw_define = true;
    // Equality of the whole list shows that the row's command gets its own words and none of the
    // options meant for C files.
    if (run.args == Words{"-zz", "a.zz"})
      saw_row = true;
  }
  EXPECT_TRUE(saw_define);
  EXPECT_TRUE(saw_row);
}

TEST_F(DriverSpecs, LinkCommandIncludesTheRuntimeSpecFile) {
  // -fopenmp makes the link command read libyomp.spec from the start-file
  // directories and use the link_yomp spec it defines.
  testkit::TempDir inc;
  testkit::write_file(inc / "libyomp.spec", "*link_yomp:\n-lyomp_from_spec\n");
  testkit::RunResult r = vexel(
      {"-B" + inc.path() + "/", "-fopenmp", "x.c", "-o", "prog"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  Words link = args_of("linkgather");
  EXPECT_TRUE(contains(link, "-lyomp_from_spec"))
      << testing::PrintToString(link);
  EXPECT_TRUE(contains(link, "-plugin-opt=-pass-through=-lpthread"))
      << testing::PrintToString(link);

  // Otherwise args_of below would find the link command of the successful first run.
  testkit::remove_tree(log);
  // The same command without -B, so the directory that holds libyomp.spec is no longer searched.
  r = vexel({"-fopenmp", "x.c", "-o", "prog"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vexel: fatal error: cannot read spec file "
                       "'libyomp.spec': No such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(args_of("linkgather"), Words{"<not run>"});
}

TEST_F(DriverSpecs, InstallationSpecsFileReplacesTheBuiltInSpecs) {
  testkit::TempDir inst;
  // A file with the name "specs" in a -B directory takes the place of the built-in specs, unlike
  // one given with -specs=, which adds to them. %{v:-verbose} yields -verbose because the command
  // line has -v.
  testkit::write_file(inst / "specs",
                      "*link_command:\nlinkgather %o\n\n"
                      ".c:\nvexcomp -from-main-specs %{v:-verbose} %i\n");
  testkit::RunResult r =
      vexel({"-B" + inst.path() + "/", "-v", "-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Reading specs from " + inst.path() + "/specs\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Using built-in specs."), std::string::npos);
  // The brackets around the list keep the macro from taking its commas as argument separators.
  EXPECT_EQ(args_of("vexcomp"), (Words{"-from-main-specs", "-verbose", "x.c"}));
}

TEST_F(DriverSpecs, BrokenSpecsFilesEndTheRun) {
  struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"*cpp\nno colon\n",
       "vexel: fatal error: specs file malformed after 4 characters\n"},
      {"%include <x\n",
       "vexel: fatal error: specs %include syntax malformed after 9 "
       "characters\n"},
      {"%rename cpp lib\n",
       "vexel: fatal error: my.specs: attempt to rename spec 'cpp' to already "
       "defined spec 'lib'\n"},
  };
  for (const auto &c : cases) {
    testkit::write_file(work / "my.specs", c.text);
    testkit::RunResult r = vexel({"-specs=my.specs", "-c", "x.c"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // Compares all of standard error, so no further message may appear before or after the two
    // lines.
    EXPECT_EQ(r.err, c.message + "compilation terminated.\n");
  }
}

// A line end inside a spec function's arguments must not run the words
// before it as a command: that is an internal error, and nothing runs.
TEST_F(DriverSpecs, NoCommandRunsInsideSpecFunctionArguments) {
  testkit::write_file(work / "my.specs",
                      "*self_spec:\n+ %:if-exists(vexcomp -injected\n)\n\n");
  testkit::RunResult r = vexel({"-specs=my.specs", "-c", "x.c"});
  ASSERT_TRUE(r.exited);
  // An internal error ends with status 4, where the fatal errors in the tests above end with 1.
  EXPECT_EQ(r.status, 4) << r.err;
  // Matches the beginning of the message and leaves open what follows the last colon.
  EXPECT_EQ(r.err.rfind("vexel: internal compiler error: in execute, at "
                        "vexel/vexel:", 0),
            0u)
      << r.err;
  // Not even the ordinary compilation of x.c may have started.
  EXPECT_TRUE(runs().empty());
}

TEST_F(DriverSpecs, MultilibQueriesShowTheSingleDefaultLibrary) {
  testkit::RunResult r = vexel({"-print-multi-lib"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // The part before the semicolon is the library directory and the part after it the options that
  // select it; the default library needs none.
  EXPECT_EQ(r.out, ".;\n");
  r = vexel({"-print-multi-directory"});
  EXPECT_EQ(r.out, ".\n");
  r = vexel({"-print-multi-os-directory"});
  EXPECT_EQ(r.out, ".\n");
}

}  // namespace
