// The driver phases that choose a compiler row for each input, expand its
// spec and decide about the link.
#include "vexel/switches.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"
#include "vexel/diagnostic-core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> commands;
// Copies spec_argv at the moment of the call, runs nothing and returns 0, so the phases carry on
// as after a command that succeeded.
int record_command() {
  commands.emplace_back(spec_argv.begin(), spec_argv.end());
  return 0;
}

// The name is copied to the heap because the local string dies on return. Equal suffixes give
// equal names.
char *fixed_temp_file(const char *suffix) {
  std::string name = std::string("/nonexistent/tmp") + suffix;
  return strdup(name.c_str());
}

// Advances one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos;
       p = text.find(what, p + 1))
    ++n;
  return n;
}

class Phases : public testing::Test {
protected:
  void SetUp() override {
    if (!specs)
      load_builtin_specs();
    copy_builtin_compiler_table();
    clear_switches();
    // The fresh environment must come before the two hooks, or this assignment would wipe them
    // out.
    spec_env = spec_environment();
    spec_env.execute = record_command;
    spec_env.make_temp_file = fixed_temp_file;
    commands.clear();
    driver_state = driver_run_state();
    set_error_count(0);
  }

  void TearDown() override {
    // Freed before the reset below, which overwrites the pointer.
    free(driver_state.outfiles);
    driver_state = driver_run_state();
    clear_switches();
  }

  // driver_state gets a bare pointer into inputs_, so the vector lives in the fixture and tests
  // can read flags such as compiled after a run.
  void Inputs(std::vector<input_file_entry> in) {
    inputs_ = std::move(in);
    driver_state.infiles = inputs_.data();
    driver_state.n_infiles = static_cast<int>(inputs_.size());
  }

  // The three phases after the option processing, as the run calls them.
  std::string RunPhases() {
    testing::internal::CaptureStderr();
    // A nonzero result skips both later phases, so no command is recorded for inputs that were
    // rejected.
    if (driver_.check_input_files() == 0) {
      driver_.do_spec_on_infiles();
      driver_.maybe_run_linker("vexel");
    }
    return testing::internal::GetCapturedStderr();
  }

  compiler_driver driver_{false, false};
  std::vector<input_file_entry> inputs_;
};

TEST_F(Phases, UnknownLanguageIsReportedOnceAndNothingRuns) {
  // Option processing does not run here, so the switch that specs test and the matching driver
  // flag are both set by hand and must agree.
  add_switch("c", nullptr, true, false);
  driver_state.compile_only = true;
  Inputs({{"x.c", "foo", nullptr, false, false}});
  int before = errors_seen();
  std::string err = RunPhases();
  EXPECT_EQ(count(err, "language foo not recognized"), 1u) << err;
  EXPECT_EQ(errors_seen() - before, 1);
  EXPECT_TRUE(commands.empty());
}

TEST_F(Phases, CompilerNotInstalledCountsTwoErrors) {
  Inputs({{"a.mm", nullptr, nullptr, false, false}});
  int before = errors_seen();
  std::string err = RunPhases();
  EXPECT_NE(err.find("a.mm: Objective-C++ compiler not installed on this "
                     "system"),
            std::string::npos)
      << err;
  EXPECT_EQ(errors_seen() - before, 2);
  EXPECT_TRUE(commands.empty());
}

TEST_F(Phases, AssemblerInputRunsTheAssembler) {
  add_switch("c", nullptr, true, false);
  driver_state.compile_only = true;
  // Only x.s needs a command. The test never creates y.o, which is why the second message about it
  // is expected as well.
  Inputs({{"x.s", nullptr, nullptr, false, false},
          {"y.o", nullptr, nullptr, false, false}});
  std::string err = RunPhases();
  ASSERT_EQ(commands.size(), 1u) << err;
  EXPECT_EQ(commands[0], (std::vector<std::string>{"as", "-meabi=5", "-o",
                                                   "x.o", "x.s"}));
  EXPECT_TRUE(inputs_[0].compiled);
  // -c: the object file given on the command line is not linked.
  EXPECT_NE(err.find("y.o: linker input file unused because linking not "
                     "done"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("y.o: linker input file not found"), std::string::npos)
      << err;
}

// After the inputs, the input number is the input count; a link spec that
// names its output must not write past the output array.
TEST_F(Phases, LinkStepOutputStaysInTheOutputArray) {
  add_switch("c", nullptr, true, false);
  driver_state.compile_only = true;
  Inputs({{"x.s", nullptr, nullptr, false, false}});
  RunPhases();
  // With one input the number is now 1, so %w writes slot 1 and the array needs one slot more than
  // there are inputs.
  ASSERT_EQ(driver_state.input_file_number, 1);
  EXPECT_EQ(expand_spec("-o %wa.out", nullptr), 0);
  EXPECT_STREQ(driver_state.outfiles[1], "a.out");
}

TEST_F(Phases, CombinableInputsMayShareOneOutput) {
  driver_state.compile_only = true;
  driver_state.have_o = true;
  Inputs({{"a.go", nullptr, nullptr, false, false},
          {"b.go", nullptr, nullptr, false, false}});
  EXPECT_EQ(driver_.check_input_files(), 0);
  // Two .go inputs pass with one named output because the check decides to combine them.
  EXPECT_TRUE(driver_state.combine_inputs);
}

TEST_F(Phases, OneOutputForSeveralCompilationsIsFatal) {
  driver_state.compile_only = true;
  driver_state.have_o = true;
  Inputs({{"a.c", nullptr, nullptr, false, false},
          {"b.c", nullptr, nullptr, false, false}});
  // The check runs in a child process, so its exit does not end the test program. The dots match
  // the quotation marks in the message.
  EXPECT_EXIT(driver_.check_input_files(), testing::ExitedWithCode(1),
              "cannot specify .-o. with .-c., .-S. or .-E. with multiple "
              "files");
}

}  // namespace
