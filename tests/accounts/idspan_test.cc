// idspan_alloc through its harness: the default and configured limits at
// their edges, limits whose sum would wrap around, and an exhausted id
// space with its system-log line under the "C" locale.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "common/object_limits.h"
#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

struct Case {
  const char *label;
  std::vector<std::string> args;  // definitions and ranges in use
  std::string out;                // "result=..." line
  std::string err;                // the message, if any
};

std::string invalid(const std::string &min, const std::string &max,
                    const std::string &count) {
  return "idspan-harness: Invalid configuration: SUB_UID_MIN (" + min +
         "), SUB_UID_MAX (" + max + "), SUB_UID_COUNT (" + count + ")\n";
}

TEST(IdspanAlloc, Limits) {
  const std::string top = std::to_string(testkit::object_ulong_max);
  const std::string near_top = std::to_string(testkit::object_ulong_max - 5);
  const Case cases[] = {
      {"defaults", {}, "result=0 start=100000 count=65536", ""},
      {"defaults, first range in use",
       {"used=100000+65536"}, "result=0 start=165536 count=65536", ""},
      {"past two ranges in use",
       {"used=100000+10", "used=100005+70000"},
       "result=0 start=170005 count=65536", ""},
      {"exact fit",
       {"SUB_UID_MIN=1000", "SUB_UID_MAX=1999", "SUB_UID_COUNT=1000"},
       "result=0 start=1000 count=1000", ""},
      {"one id too many",
       {"SUB_UID_MIN=1000", "SUB_UID_MAX=1999", "SUB_UID_COUNT=1001"},
       "result=-1 start=0 count=0", invalid("1000", "1999", "1001")},
      {"count equal to the maximum",
       {"SUB_UID_MIN=0", "SUB_UID_MAX=65536", "SUB_UID_COUNT=65536"},
       "result=-1 start=0 count=0", invalid("0", "65536", "65536")},
      {"minimum above the maximum",
       {"SUB_UID_MIN=2000", "SUB_UID_MAX=1999", "SUB_UID_COUNT=1"},
       "result=-1 start=0 count=0", invalid("2000", "1999", "1")},
      {"minimum equal to the maximum, one id",
       {"SUB_UID_MIN=1999", "SUB_UID_MAX=1999", "SUB_UID_COUNT=1"},
       "result=0 start=1999 count=1", ""},
      {"minimum + count - 1 wraps around",
       {"SUB_UID_MIN=" + near_top, "SUB_UID_MAX=" + top, "SUB_UID_COUNT=10"},
       "result=-1 start=0 count=0", invalid(near_top, top, "10")},
      {"the top of the id range",
       {"SUB_UID_MIN=4294901759", "SUB_UID_MAX=4294967294",
        "SUB_UID_COUNT=65536"},
       "result=0 start=4294901759 count=65536", ""},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {IDSPAN_HARNESS};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = testkit::run_program(argv);
    ASSERT_TRUE(r.exited && r.status == 0) << c.label << ": " << r.err;
    EXPECT_EQ(r.out, c.out + "\nlocale=C\n") << c.label;
    EXPECT_EQ(r.err, c.err) << c.label;
  }
}

// The C library's name of the locale that LC_ALL=C.UTF-8 selects: musl's
// (the target suites define OBJECT_LIBC_MUSL) names each category.
#ifdef OBJECT_LIBC_MUSL
#define UTF8_LOCALE_NAME "C.UTF-8;C;C;C;C;C"
#else
#define UTF8_LOCALE_NAME "C.UTF-8"
#endif

// The harness runs with /dev/log bound to a socket of the test.
TEST(IdspanAlloc, ExhaustedLogsUnderTheCLocale) {
  testkit::TempDir dir;
  const std::string path = dir / "log";
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

  testkit::RunOptions options;
  options.env["LC_ALL"] = "C.UTF-8";
  auto r = testkit::run_program(
      {WITH_DEV_LOG, path, IDSPAN_HARNESS, "SUB_UID_MIN=1000",
       "SUB_UID_MAX=1999", "SUB_UID_COUNT=500", "used=1400+200"},
      options);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.out, "result=-1 start=0 count=0\nlocale=" UTF8_LOCALE_NAME "\n");
  EXPECT_EQ(r.err,
            "idspan-harness: Can't get unique subordinate UID range\n");

  char buf[1024];
  ssize_t n = recv(fd, buf, sizeof buf - 1, MSG_DONTWAIT);
  close(fd);
  ASSERT_GT(n, 0) << "nothing reached the system log";
  std::string line(buf, static_cast<size_t>(n));
  // Some C libraries end the message with a line end.
  if (!line.empty() && line.back() == '\n')
    line.pop_back();
  EXPECT_EQ(line.rfind("<12>", 0), 0u) << line;  // user facility, warning
  const std::string text = "no more available subordinate UIDs on the system";
  EXPECT_EQ(line.substr(line.size() - text.size()), text) << line;
}

}  // namespace
