// daystamp through its harness: negative, zero and far-future times, and
// buffers too small for the text.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/object_limits.h"
#include "common/run_program.h"

namespace {

TEST(Daystamp, Table) {
  struct Case {
    std::string size, time, want;
  } cases[] = {
      {"11", "0", "[1970-01-01]"},
      {"11", "86399", "[1970-01-01]"},
      {"11", "86400", "[1970-01-02]"},
      {"11", "951782400", "[2000-02-29]"},
      {"11", "2147483647", "[2038-01-19]"},
      {"11", "4102444800", "[2100-01-01]"},
      {"12", "253402300800", "[10000-01-01]"},
      {"64", "-1", "[never]"},
      {"6", "-86400", "[never]"},
      {"5", "-1", "[neve]"},
      {"1", "-1", "[]"},
      // Too small for the date: empty, never part of it or stray bytes.
      {"10", "0", "[]"},
      {"1", "0", "[]"},
      {"11", "253402300800", "[]"},
      // Beyond what the calendar can hold.
      {"64", std::to_string(LONG_MAX), "[]"},
  };
  std::vector<std::string> argv = {DAYSTAMP_HARNESS};
  std::string want;
  for (const auto &c : cases) {
    // A time that the object's long cannot hold is no case on its machine.
    if (std::stoll(c.time) > testkit::object_long_max)
      continue;
    argv.push_back(c.size);
    argv.push_back(c.time);
    want += c.want + "\n";
  }
  auto r = testkit::run_program(argv);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.out, want);
}

}  // namespace
