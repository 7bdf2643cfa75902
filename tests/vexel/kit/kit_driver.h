// A run of the real driver in a private working directory and TMPDIR, with
// the phase kit found through -B and its log read back.  Tests that include
// this define VEXEL_BIN and PHASE_KIT_DIR.
#pragma once

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "phase_log.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <string>
#include <vector>

namespace testkit {

inline std::vector<std::string> list_dir(const std::string &path) {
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

class KitDriverTest : public ::testing::Test {
protected:
  TempDir work;  // working directory of the driver
  TempDir tmp;   // its TMPDIR
  std::string log = work / "phase.log";
  const std::string kit = PHASE_KIT_DIR;

  void SetUp() override {
    write_file(work / "x.c", "int main(void) { return 0; }\n");
    write_file(work / "y.s", "\t.text\n");
  }

  RunResult vexel(const std::vector<std::string> &args,
                  std::map<std::string, std::string> env = {},
                  bool with_kit = true) {
    std::vector<std::string> argv = {VEXEL_BIN};
    if (with_kit)
      argv.push_back("-B" + kit + "/");
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
    opts.env = std::move(env);
    opts.env["PHASE_STUB_LOG"] = log;
    opts.env["TMPDIR"] = tmp.path();
    opts.env["LC_ALL"] = "C";
    opts.cwd = work.path();
    return run_program(argv, opts);
  }

  std::vector<PhaseRun> runs() { return read_phase_log(log); }
};

}  // namespace testkit
