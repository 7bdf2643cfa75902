// Checks every SARIF log a test makes against the SARIF 2.1.0 JSON schema
// (strict JSON first), then parses it for the test's own checks.  The
// schema is kept with the tests (SARIF_SCHEMA); without it, or without
// python3-jsonschema, every check fails.
#pragma once

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace sarif_check {

// Adds a failure naming every schema violation of TEXT (one log).
inline void expect_valid(const std::string &text) {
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
