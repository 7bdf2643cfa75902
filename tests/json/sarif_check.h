// Checks every SARIF log a test makes against the SARIF 2.1.0 JSON schema
// (strict JSON first), then parses it for the test's own checks.  The
// schema sits beside the repository (SARIF_SCHEMA); a test that finds it
// missing is marked skipped with the reason.
#pragma once

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace sarif_check {

inline bool schema_present() {
  struct stat st;
  return stat(SARIF_SCHEMA, &st) == 0;
}

// Adds a failure naming every schema violation of TEXT (one log).
inline void expect_valid(const std::string &text) {
  if (!schema_present()) {
    GTEST_SKIP() << "SARIF schema " << SARIF_SCHEMA
                 << " is missing: the logs are not checked against it";
  }
  testkit::TempDir dir;
  testkit::write_file(dir / "log.sarif", text);
  testkit::RunResult r =
      testkit::run_program({"python3", CHECK_SARIF, SARIF_SCHEMA, dir / "log.sarif"});
  EXPECT_TRUE(r.exited && r.status == 0)
      << "SARIF log fails the schema:\n" << r.out << r.err << "log: " << text;
}

// The log on one line, checked against the schema, then parsed.
inline jr::Value log(const std::string &text) {
  expect_valid(text);
  return jr::parse_line(text);
}

}  // namespace sarif_check
