// A driver run in a private working directory and TMPDIR, with the phase
// kit behind a directory of the test's own phase programs (shell scripts
// that come first in the -B search).
#pragma once

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/kit_driver.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace driver_extra {

using testkit::list_dir;

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    out.push_back(line);
  return out;
}

inline size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos;
       p = text.find(what, p + 1))
    ++n;
  return n;
}

class DriverFixture : public ::testing::Test {
protected:
  testkit::TempDir work;   // working directory of the driver
  testkit::TempDir tmp;    // its TMPDIR
  testkit::TempDir progs;  // the test's own phase programs
  std::string log = work / "runs.log";

  void SetUp() override {
    testkit::write_file(work / "a.c", "int a;\n");
    testkit::write_file(work / "b.c", "int b;\n");
  }

  void add_program(const std::string &name, const std::string &script) {
    testkit::write_file(progs / name, "#!/bin/sh\n" + script, 0755);
  }

  // PREFIX: words run in front of the driver (a shell that sets up
  // descriptors, for example).
  testkit::RunResult vexel(const std::vector<std::string> &args,
                           std::map<std::string, std::string> env = {},
                           std::vector<std::string> prefix = {},
                           const std::string &stdin_data = "") {
    std::vector<std::string> argv = std::move(prefix);
    argv.push_back(VEXEL_BIN);
    argv.push_back("-B" + progs.path() + "/");
    argv.push_back("-B" + std::string(PHASE_KIT_DIR) + "/");
    argv.insert(argv.end(), args.begin(), args.end());
    testkit::RunOptions opts;
    opts.env = std::move(env);
    opts.env["LOG"] = log;
    opts.env["PHASE_STUB_LOG"] = work / "kit.log";
    opts.env["TMPDIR"] = tmp.path();
    opts.env["LC_ALL"] = "C";
    opts.cwd = work.path();
    opts.stdin_data = stdin_data;
    return testkit::run_program(argv, opts);
  }

  std::vector<std::string> log_lines() {
    return testkit::file_exists(log) ? lines_of(testkit::read_file(log))
                                     : std::vector<std::string>{};
  }
};

}  // namespace driver_extra
