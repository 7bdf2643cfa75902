// The staged driver as the vexcomp tests run it: in a test's own
// directory, which is also TMPDIR, so that a test can see what a compile
// leaves behind; and the target programs it builds, under qemu-arm.
#pragma once

#include "common/run_program.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexcomp_test {

inline const std::string stage = STAGE_DIR;
inline const std::string vexel = stage + "/usr/bin/vexel";

inline testkit::RunResult run_vexel(const std::string &dir,
                                    std::vector<std::string> args,
                                    const std::string &input = "",
                                    std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), vexel);
  testkit::RunOptions o;
  o.cwd = dir;
  o.env = std::move(env);
  o.env["TMPDIR"] = dir;
  o.env["COLUMNS"] = "80";
  o.stdin_data = input;
  return testkit::run_program(args, o);
}

inline testkit::RunResult run_target(const std::string &program) {
  return testkit::run_program({"qemu-arm-static", "-L", stage, program});
}

} // namespace vexcomp_test
