// The driver from source file to object and program, with the stand-in
// phase programs of the test kit found through -B.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/phase_log.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string kit = PHASE_KIT_DIR;

std::vector<std::string> list_dir(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..")
        names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

class DriverRun : public ::testing::Test {
protected:
  testkit::TempDir work;  // working directory of the driver
  testkit::TempDir tmp;   // its TMPDIR
  std::string log = work / "phase.log";

  void SetUp() override {
    testkit::write_file(work / "x.c", "int main(void) { return 0; }\n");
    testkit::write_file(work / "y.s", "\t.text\n");
  }

  testkit::RunResult vexel(const std::vector<std::string> &args,
                           std::map<std::string, std::string> env = {},
                           bool with_kit = true) {
    std::vector<std::string> argv = {VEXEL_BIN};
    if (with_kit)
      argv.push_back("-B" + kit + "/");
    argv.insert(argv.end(), args.begin(), args.end());
    testkit::RunOptions opts;
    opts.env = std::move(env);
    opts.env["PHASE_STUB_LOG"] = log;
    opts.env["TMPDIR"] = tmp.path();
    opts.env["LC_ALL"] = "C";
    opts.cwd = work.path();
    return testkit::run_program(argv, opts);
  }

  std::vector<testkit::PhaseRun> runs() { return testkit::read_phase_log(log); }

  // Words with every temporary file name replaced by TMP<n> and its suffix,
  // numbered by first appearance over all the runs, so that the same file
  // shows as the same word wherever it is used.
  std::vector<std::vector<std::string>>
  normalised(const std::vector<testkit::PhaseRun> &got) {
    std::map<std::string, std::string> names;
    std::regex temp(tmp.path() + "/cc[A-Za-z0-9]{6}");
    std::vector<std::vector<std::string>> out;
    for (auto &run : got) {
      std::vector<std::string> words = {run.program};
      for (const std::string &a : run.args) {
        std::smatch m;
        std::string w = a;
        if (std::regex_search(a, m, temp)) {
          std::string &n = names[m.str()];
          if (n.empty())
            n = "TMP" + std::to_string(names.size());
          w = m.prefix().str() + n + m.suffix().str();
        }
        words.push_back(w);
      }
      out.push_back(words);
    }
    return out;
  }
};

TEST_F(DriverRun, AssemblerInputRunsTheAssembler) {
  auto r = vexel({"-c", "y.s"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].program, "as");
  EXPECT_EQ(got[0].args.back(), "y.s");
  EXPECT_TRUE(testkit::file_exists(work / "y.o"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// How the end of a phase program turns into the driver's status and
// messages; the output that a failed phase left behind is removed.
TEST_F(DriverRun, FailingPhaseProgram) {
  const std::string fatal = "vexel: fatal error: ";
  struct Case {
    const char *what;
    std::map<std::string, std::string> env;
    std::vector<std::string> options;
    int status;
    std::string err_start;  // "" means: nothing on standard error
    std::string err_end;
  } cases[] = {
      {"exit 3", {{"PHASE_STUB_EXIT_AS", "3"}}, {}, 1, "", ""},
      {"exit 3 passed on", {{"PHASE_STUB_EXIT_AS", "3"}},
       {"-pass-exit-codes"}, 3, "", ""},
      {"terminated", {{"PHASE_STUB_SIGNAL_AS", "15"}}, {}, 1, fatal,
       " signal terminated program as\ncompilation terminated.\n"},
      {"segmentation fault", {{"PHASE_STUB_SIGNAL_AS", "11"}}, {}, 4,
       "vexel: internal compiler error: ",
       " signal terminated program as\n"},
      {"broken pipe", {{"PHASE_STUB_SIGNAL_AS", "13"}}, {}, 2, "", ""},
      {"broken pipe passed on", {{"PHASE_STUB_SIGNAL_AS", "13"}},
       {"-pass-exit-codes"}, 2, "", ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The stub writes its -o file before it fails.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-c", "y.s"});
    auto r = vexel(args, c.env);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err_start.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
      ASSERT_GE(r.err.size(), c.err_end.size());
      EXPECT_EQ(r.err.substr(r.err.find(" signal terminated")).substr(
                    0, c.err_end.size()),
                c.err_end)
          << r.err;
    }
    EXPECT_FALSE(testkit::file_exists(work / "y.o"));
    EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  }
}

TEST_F(DriverRun, MissingAssemblerIsFatal) {
  testkit::TempDir empty;
  std::vector<std::string> argv = {VEXEL_BIN, "-B" + empty.path() + "/",
                                   "-c", "y.s"};
  testkit::RunOptions opts;
  opts.cwd = work.path();
  opts.env["PATH"] = empty.path();
  opts.env["TMPDIR"] = tmp.path();
  auto r = testkit::run_program(argv, opts);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: fatal error: cannot execute 'as': execvp: No "
                   "such file or directory\ncompilation terminated.\n");
}

}  // namespace
