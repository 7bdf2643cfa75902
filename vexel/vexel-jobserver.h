// The client side of a parallel build tool's job server, as MAKEFLAGS names
// it: a pair of inherited descriptors or a named pipe, one token per extra
// job.  The driver only checks before the link whether the job server is
// usable and, when its descriptors are not, hides it from the children.
#pragma once

#include <string>

class jobserver_client {
public:
  // Reads MAKEFLAGS and decides whether the job server it names is usable.
  jobserver_client();
  // Same, with the value of MAKEFLAGS given (null: the variable is unset).
  explicit jobserver_client(const char *makeflags);

  // Named pipe only: opens it for reading and writing without blocking.
  void attach();
  // Named pipe only: closes it again.
  void disconnect();
  // Takes one token; false when none is there right now.
  bool get_token();
  // Gives one token back.
  bool return_token();

  // Empty when the job server is usable; otherwise why it is not.
  std::string error_message;
  // "MAKEFLAGS=" and MAKEFLAGS without the job-server argument; empty unless
  // the descriptors it names are unusable.
  std::string filtered_makeflags;
  int read_fd = -1;
  int write_fd = -1;
  std::string pipe_path;  // empty unless the job server is a named pipe
  int pipe_fd = -1;
  bool active = false;
  bool attached = false;

private:
  void parse(const char *makeflags);
};

// Before the link: when MAKEFLAGS names job-server descriptors that this
// process cannot use, exports MAKEFLAGS without that argument.
void sanitize_makeflags();
