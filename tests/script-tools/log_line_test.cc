/*
 * Checks the log's time stamps and the text of its lines by calling the logging functions
 * directly. Stamps are compared for fixed nanosecond counts. For whole lines, a helper points
 * descriptor 2 at a temporary file, sets the global colour switch, logs once, puts both back and
 * returns the line without its stamp.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "executor-log.h"
#include "common/temp_dir.h"
#include "common/run_program.h"

namespace {

struct StampCase {
  long long ns;
  const char *text;
};

TEST(LogTimeStamp, UtcSecondsAndZeroPaddedMilliseconds) {
  setenv("TZ", "America/New_York", 1);  // must not shift a UTC stamp
  setenv("LC_ALL", "C", 1);
  // In the second row 7999999 ns past the second are 7 ms and a rest that is dropped, written as
  // 007.
  const StampCase cases[] = {
      {1583064007042000000LL, "2020-03-01T12:00:07.042"},
      {1583064007007999999LL, "2020-03-01T12:00:07.007"},  // truncated, not rounded
      {1583064007000000000LL, "2020-03-01T12:00:07.000"},
      {1583064007999999999LL, "2020-03-01T12:00:07.999"},
      {0LL, "1970-01-01T00:00:00.000"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(log_time_stamp(c.ns), c.text) << c.ns;
}

// output_log's payload with and without colour, caught from standard error.
std::string captured_line(bool colour_on, const std::string &detail,
                          const std::string &message = "Script failed.  Stop.") {
  testkit::TempDir dir;
  std::string path = dir / "err";
  // Empties the stream first, so that earlier output does not end up in the capture file.
  std::fflush(stderr);
  int saved = dup(2);
  std::FILE *f = std::fopen(path.c_str(), "w");
  dup2(fileno(f), 2);
  pretty = colour_on;
  output_log("error", "31", "internal", message, detail);
  pretty = false;
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  std::string line = testkit::read_file(path);
  std::size_t tab = line.find('\t');
  // Cuts off the stamp, which changes from run to run, but keeps the tab. A line without a tab
  // comes back whole, so the failure shows it.
  return tab == std::string::npos ? line : line.substr(tab);
}

TEST(OutputLog, PayloadLayout) {
  struct Case {
    bool colour;
    const char *detail;
    const char *expect;
  } cases[] = {
      {false, "", "\tlog\tinternal: error: Script failed.  Stop.\n"},
      {false, "disk", "\tlog\tinternal: error: Script failed.  Stop.: disk\n"},
      {true, "",
       "\tlog\tinternal: \033[31;1merror: \033[0;1mScript failed.  Stop.\033[0m\n"},
      {true, "disk",
       "\tlog\tinternal: \033[31;1merror: \033[0;1mScript failed.  "
       "Stop.\033[0m: disk\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(captured_line(c.colour, c.detail), c.expect)
        << c.colour << " " << c.detail;
}

// Control bytes from a script never reach the log raw: no terminal escape,
// no carriage return, no tab that would split the line's fields.
TEST(OutputLog, ControlBytesAreEscaped) {
  // The bytes c2 9b are the UTF-8 form of the control character U+009B and are escaped, whereas c3
  // a9 is a letter and stays, so bytes above 7f cannot all be treated alike.
  EXPECT_EQ(captured_line(false, "a\033[2Jb\rc\td\x7f\xc2\x9b\xc3\xa9",
                          "m\x07\n"),
            "\tlog\tinternal: error: m\\x07\\x0a: "
            "a\\x1b[2Jb\\x0dc\\x09d\\x7f\\xc2\\x9b\xc3\xa9\n");
}

}  // namespace
