// Runs of the real driver and of the diagnostics child with a chosen
// diagnostics format, for the JSON and SARIF tests.
#pragma once

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "json/json_reader.h"

#include <string>
#include <vector>

namespace formats {

enum { TEXT = 0, JSON_STDERR = 1, JSON_FILE = 2, SARIF_STDERR = 3, SARIF_FILE = 4 };

inline testkit::RunResult run_child(int format, const std::string &base,
                                    const std::string &scenario,
                                    const std::string &cwd = "") {
  testkit::RunOptions options;
  options.cwd = cwd;
  return testkit::run_program(
      {JSON_CHILD, std::to_string(format), base.empty() ? "-" : base, scenario},
      options);
}

inline testkit::RunResult run_vexel(const std::vector<std::string> &args,
                                    const std::string &cwd) {
  std::vector<std::string> argv = {VEXEL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::RunOptions options;
  options.cwd = cwd;
  return testkit::run_program(argv, options);
}

}  // namespace formats
