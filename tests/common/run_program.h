// Run a real program as a child process and collect what it did.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testkit {

struct RunResult {
  bool exited = false;   // ended through exit()
  int status = -1;       // exit status when exited
  int term_signal = 0;   // terminating signal otherwise
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

struct RunOptions {
  // Variables added to (or replacing those of) the base environment.
  std::map<std::string, std::string> env;
  // Variables removed from the base environment.
  std::vector<std::string> unset;
  // Start from the whole environment of the test instead of the small
  // default one (PATH, HOME, LC_ALL=C and the sanitizer settings).
  bool inherit_env = false;
  std::string stdin_data;
  std::string cwd;           // working directory of the child, if set
  std::string argv0;         // zeroth argument, if it should differ
  int timeout_seconds = 60;  // the child is killed after this long
};

// Runs argv[0] (looked up in PATH when it has no slash).
RunResult run_program(const std::vector<std::string> &argv,
                      const RunOptions &options = {});

// Base environment used when inherit_env is false.
std::map<std::string, std::string> default_environment();

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content,
                unsigned mode = 0644);
bool file_exists(const std::string &path);

}  // namespace testkit
