// MAKEFLAGS before the link: a job-server argument whose descriptors the
// driver cannot use is taken out; a usable one is left alone.  Also the
// client's token traffic, for the programs that share it.
#include "driver_fixture.h"

#include "vexel/vexel-jobserver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A linker that records MAKEFLAGS as it sees it.
const char linker_script[] = R"(
if [ "${MAKEFLAGS+set}" = set ]; then
  printf 'makeflags [%s]\n' "$MAKEFLAGS" >> "$LOG"
else
  echo 'makeflags unset' >> "$LOG"
fi
exit 0
)";

// The script takes the place of the kit's linker and logs the environment a child of the driver
// really receives, telling an unset MAKEFLAGS from an empty one.
class Jobserver : public driver_extra::DriverFixture {
protected:
  void SetUp() override {
    DriverFixture::SetUp();
    add_program("linkgather", linker_script);
  }
};

// Only the last job-server argument is judged, and only that one is removed. The spaces on both
// sides of it stay, so "-j2 --jobserver-auth=8,9 -k" becomes "-j2  -k" with two spaces. A named
// pipe is left in place even if its path does not exist.
TEST_F(Jobserver, LinkSeesMakeflagsWithoutAnUnusableJobServer) {
  // OPEN: shell redirections that open descriptors for the driver.
  struct Case {
    const char *name;
    const char *makeflags;  // null: unset
    const char *open;
    const char *seen;       // the linker's log line
    bool exported;          // the driver exported a new value (-v echo)
  } cases[] = {
      {"usable descriptors", " -j4 --jobserver-auth=3,4", "3</dev/null 4>/dev/null",
       "makeflags [ -j4 --jobserver-auth=3,4]", false},
      {"closed write descriptor", " -j4 --jobserver-auth=3,4", "3</dev/null",
       "makeflags [ -j4 ]", true},
      {"argument first", "--jobserver-auth=3,4 -j2 -k", "",
       "makeflags [ -j2 -k]", true},
      {"last argument counts", "--jobserver-auth=8,9 -j2 --jobserver-auth=3,4",
       "3</dev/null 4>/dev/null",
       "makeflags [--jobserver-auth=8,9 -j2 --jobserver-auth=3,4]", false},
      {"last argument unusable", "--jobserver-auth=3,4 -j2 --jobserver-auth=8,9 -k",
       "3</dev/null 4>/dev/null",
       "makeflags [--jobserver-auth=3,4 -j2  -k]", true},
      {"descriptor 0", "-j2 --jobserver-auth=0,1", "", "makeflags [-j2 ]", true},
      {"not numbers", "-j2 --jobserver-auth=x", "", "makeflags [-j2 ]", true},
      {"named pipe", "-j2 --jobserver-auth=fifo:/nonexistent/p -k", "",
       "makeflags [-j2 --jobserver-auth=fifo:/nonexistent/p -k]", false},
      {"no job server", "-j2 -k", "", "makeflags [-j2 -k]", false},
      {"unset", nullptr, "", "makeflags unset", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::remove_tree(log);
    std::map<std::string, std::string> env;
    if (c.makeflags)
      env["MAKEFLAGS"] = c.makeflags;
    // The shell opens exactly the descriptors of the case and closes the
    // others the driver might inherit.
    std::string setup = std::string("exec 3>&- 4>&- 8>&- 9>&- ") + c.open +
                        "; exec \"$@\"";
    // The word "sh" after the script becomes $0, which leaves the driver and its arguments as
    // "$@". The -v is needed for the echo checked below.
    testkit::RunResult r = vexel({"-v", "a.c"}, env, {"/bin/sh", "-c", setup, "sh"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.seen);
    // "makeflags [" has 11 characters and the closing bracket is one more, so "makeflags [-j2 ]"
    // gives "-j2 " with its space. For "makeflags unset" the cut gives a meaningless "nse", which
    // does no harm because that case expects no echo.
    std::string echoed = lines[0].substr(11, lines[0].size() - 12);
    EXPECT_EQ(r.err.find("\nMAKEFLAGS=" + echoed + "\n") != std::string::npos,
              c.exported)
        << r.err;
    // The first mention of a job server, if there is one, must be the argument itself and not a
    // message about it. With no mention both searches give npos.
    EXPECT_EQ(r.err.find("jobserver"), r.err.find("jobserver-auth"));
  }
}

TEST(JobserverClient, Parse) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string usable = " -j4 --jobserver-auth=" + std::to_string(fds[0]) +
                       "," + std::to_string(fds[1]);
  jobserver_client ok(usable.c_str());
  EXPECT_TRUE(ok.active);
  EXPECT_EQ(ok.read_fd, fds[0]);
  EXPECT_EQ(ok.write_fd, fds[1]);
  EXPECT_EQ(ok.error_message, "");
  // Stays empty when MAKEFLAGS needs no change.
  EXPECT_EQ(ok.filtered_makeflags, "");

  jobserver_client fifo("--jobserver-auth=fifo:/tmp/p -j4");
  EXPECT_TRUE(fifo.active);
  EXPECT_EQ(fifo.pipe_path, "/tmp/p");

  // A null pointer stands for an unset variable and has its own message, distinct from a value
  // without the argument.
  jobserver_client unset(nullptr);
  EXPECT_FALSE(unset.active);
  EXPECT_EQ(unset.error_message,
            "jobserver is not available: %<MAKEFLAGS%> environment variable "
            "is unset");
  jobserver_client absent("-j4");
  EXPECT_EQ(absent.error_message,
            "jobserver is not available: %<--jobserver-auth=%> is not present "
            "in %<MAKEFLAGS%>");
  EXPECT_EQ(absent.filtered_makeflags, "");

  // The read end stays open: one bad descriptor is enough to make the pair unusable. The same
  // string is parsed again, so only the state of the descriptor has changed.
  close(fds[1]);
  jobserver_client closed(usable.c_str());
  EXPECT_FALSE(closed.active);
  // The text includes the variable's name, in the form of a complete environment entry, and keeps
  // the space that stood before the removed argument.
  EXPECT_EQ(closed.filtered_makeflags, "MAKEFLAGS= -j4 ");
  EXPECT_EQ(closed.error_message,
            "jobserver is not available: cannot access %<--jobserver-auth=%> "
            "file descriptors");
  close(fds[0]);
}

TEST(JobserverClient, TokensThroughDescriptorsAndNamedPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Without this, asking for a token from the empty pipe would block the test instead of returning
  // false.
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  std::string flags = "--jobserver-auth=" + std::to_string(fds[0]) + "," +
                      std::to_string(fds[1]);
  jobserver_client client(flags.c_str());
  ASSERT_TRUE(client.active);
  // The test plays both sides: return_token writes a byte into the pipe and get_token takes one
  // out, so each successful get needs an earlier return.
  EXPECT_FALSE(client.get_token());  // nothing in the pipe yet
  EXPECT_TRUE(client.return_token());
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_EQ(c, 'G');
  EXPECT_TRUE(client.return_token());
  EXPECT_TRUE(client.get_token());
  EXPECT_FALSE(client.get_token());
  close(fds[0]);
  close(fds[1]);

  testkit::TempDir dir;
  std::string path = dir / "jobs";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string fifo_flags = "-j3 --jobserver-auth=fifo:" + path;
  jobserver_client named(fifo_flags.c_str());
  ASSERT_TRUE(named.active);
  // The descriptor for a named pipe is checked only after this call, and the token calls below
  // work through it.
  named.attach();
  EXPECT_TRUE(named.attached);
  ASSERT_GE(named.pipe_fd, 0);
  // An empty named pipe must also answer at once, here without the test setting any flag on the
  // descriptor.
  EXPECT_FALSE(named.get_token());
  EXPECT_TRUE(named.return_token());
  EXPECT_TRUE(named.get_token());
  named.disconnect();
  EXPECT_EQ(named.pipe_fd, -1);
}

}  // namespace
