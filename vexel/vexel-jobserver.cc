// Job-server client.
#include "vexel/vexel-jobserver.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/vexel-env.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Decides from a MAKEFLAGS value whether a job server can be reached, and moves its one-byte
// tokens. The constructors only parse, leaving either active set or a reason in error_message. For
// a named pipe attach() must come before the token calls, which use pipe_fd whenever pipe_path is
// set; a descriptor pair is used directly. sanitize_makeflags() needs just the parse.
#define JOBSERVER_CHECK(cond, fn)                                            \
  do {                                                                       \
    if (!(cond))                                                             \
      internal_check_failed("vexel/vexel-jobserver", __LINE__, fn);         \
  } while (0)

namespace {

const char auth_prefix[] = "--jobserver-auth=";

bool descriptor_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

jobserver_client::jobserver_client() { parse(getenv("MAKEFLAGS")); }

jobserver_client::jobserver_client(const char *makeflags) { parse(makeflags); }

void jobserver_client::parse(const char *makeflags) {
  if (!makeflags) {
    error_message = "%<MAKEFLAGS%> environment variable is unset";
  } else {
    // Only the last job-server argument counts.
    const char *pos = nullptr;
    for (const char *p = strstr(makeflags, auth_prefix); p;
         p = strstr(p + 1, auth_prefix))
      pos = p;
    if (!pos) {
      error_message = std::string("%<") + auth_prefix +
                      "%> is not present in %<MAKEFLAGS%>";
    } else {
      const char *text = pos + strlen(auth_prefix);
      int rfd = -1, wfd = -1;
      // A named pipe counts as usable on its name alone, which ends at the next blank; nothing is
      // opened until attach().
      if (strncmp(text, "fifo:", 5) == 0) {
        const char *path = text + 5;
        const char *end = strchr(path, ' ');
        pipe_path = end ? std::string(path, end) : std::string(path);
        active = true;
      } else if (sscanf(text, "%d,%d", &rfd, &wfd) == 2 && rfd > 0 &&
                 wfd > 0 && descriptor_open(rfd) && descriptor_open(wfd)) {
        read_fd = rfd;
        write_fd = wfd;
        active = true;
      } else {
        // Cuts out just the last job-server argument. With unusable descriptors, "-j4
        // --jobserver-auth=3,4 -k" becomes "MAKEFLAGS=-j4  -k", keeping the blanks on both sides.
        filtered_makeflags = "MAKEFLAGS=";
        filtered_makeflags.append(makeflags, pos);
        if (const char *blank = strchr(pos, ' '))
          filtered_makeflags += blank;
        error_message =
            std::string("cannot access %<") + auth_prefix + "%> file descriptors";
      }
    }
  }
  if (!error_message.empty())
    error_message = "jobserver is not available: " + error_message;
}

void jobserver_client::attach() {
  if (pipe_path.empty())
    return;
  pipe_fd = open(pipe_path.c_str(), O_RDWR | O_NONBLOCK);
  attached = true;
}

void jobserver_client::disconnect() {
  if (pipe_path.empty())
    return;
  JOBSERVER_CHECK(close(pipe_fd) == 0, "disconnect");
  pipe_fd = -1;
}

bool jobserver_client::get_token() {
  int fd = pipe_path.empty() ? read_fd : pipe_fd;
  char c;
  ssize_t n = read(fd, &c, 1);
  if (n == 1)
    return true;
  // Only an empty non-blocking descriptor gives false; end of file (0) and other errors fail the
  // check. A blocking inherited descriptor waits in read() instead.
  JOBSERVER_CHECK(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK),
                  "get_token");
  return false;
}

bool jobserver_client::return_token() {
  int fd = pipe_path.empty() ? write_fd : pipe_fd;
  char c = 'G';
  JOBSERVER_CHECK(write(fd, &c, 1) == 1, "return_token");
  return true;
}

void sanitize_makeflags() {
  jobserver_client client;
  // The filtered text is filled only for unusable descriptors, so an unset MAKEFLAGS or one
  // without the argument leaves the environment alone.
  if (!client.active && !client.filtered_makeflags.empty())
    // The environment keeps the string for the rest of the run.
    env.xput(must_strdup(client.filtered_makeflags.c_str()));
}
