// For fuzz targets whose parser belongs to a program that ends the process
// on bad input (fatal errors, syntax errors): the real program runs as a
// child on each input, and a signal (a crash, or a sanitizer report, which
// the child turns into SIGABRT) or a status the program never ends with on
// bad input is reported as a finding by aborting the target.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fuzzrun {

// Runs ARGV with standard output and error discarded; returns the wait
// status.  With REPORTS, the sanitizers of the child and of every program it
// starts write their reports to files "REPORTS.PID" instead (see
// reported()), since a program that runs another may turn that one's failure
// into a plain error status.  With ERRORS, standard error goes to that file.
// With SECONDS, the child and everything it started are killed after that
// long, and the result is -1 (an input the program is slow on by design,
// such as a flood of macro expansions its limits end late).
inline int run(const std::vector<std::string> &argv,
               const std::string &reports = "",
               const std::string &errors = "", unsigned seconds = 0) {
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::string log = reports.empty() ? "" : ":log_path=" + reports;
  std::vector<std::string> env_text = {
      "LC_ALL=C", "PATH=/usr/bin:/bin",
      "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:halt_on_error=1" + log,
      "UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1" +
          log};
  if (const char *lsan = getenv("LSAN_OPTIONS"))
    env_text.push_back(std::string("LSAN_OPTIONS=") + lsan);
  std::vector<char *> env;
  for (auto &e : env_text)
    env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  else if (!getenv("FUZZ_CHILD_STDERR"))
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (seconds) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), env.data()) != 0)
    abort();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  if (!seconds) {
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
  }
  for (unsigned ms = 0;; ms += 5) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return status;
    if (ms >= seconds * 1000u) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0) {
      }
      return -1;
    }
    usleep(5000);
  }
}

// Aborts when the child was killed or ended with a status outside ALLOWED.
inline void check(int status, std::initializer_list<int> allowed) {
  if (WIFSIGNALED(status)) {
    fprintf(stderr, "child killed by signal %d\n", WTERMSIG(status));
    abort();
  }
  for (int a : allowed)
    if (WEXITSTATUS(status) == a)
      return;
  fprintf(stderr, "child ended with status %d\n", WEXITSTATUS(status));
  abort();
}

// Aborts, after copying it to standard error, when a sanitizer wrote a
// report under the name REPORTS given to run(); the report files go.
inline void reported(const std::string &reports) {
  std::string dir = reports.substr(0, reports.rfind('/') + 1);
  std::string stem = reports.substr(dir.size()) + ".";
  bool found = false;
  if (DIR *d = opendir(dir.c_str())) {
    while (struct dirent *e = readdir(d)) {
      if (strncmp(e->d_name, stem.c_str(), stem.size()) != 0)
        continue;
      std::string path = dir + e->d_name;
      if (FILE *f = fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
          fwrite(buf, 1, n, stderr);
        fclose(f);
      }
      unlink(path.c_str());
      found = true;
    }
    closedir(d);
  }
  if (found) {
    fprintf(stderr, "a sanitizer reported in a child\n");
    abort();
  }
}

// A private file name for this fuzzing process.
inline std::string scratch(const char *what) {
  return "/tmp/pelmora-fuzz-" + std::to_string(getpid()) + "-" + what;
}

}  // namespace fuzzrun
