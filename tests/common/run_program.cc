/*
 * Starts a program as a child with a chosen environment, feeds its standard input and collects
 * both output streams and the way it ended. run_program builds the environment and argument arrays
 * before it forks, so the child has little left to do but redirect its descriptors and exec. The
 * parent then moves data in one poll loop until both output pipes reach end of file, and only
 * after that reaps the child. The file helpers at the end are independent of it.
 */
#include "common/run_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace testkit {

std::map<std::string, std::string> default_environment() {
  std::map<std::string, std::string> env;
  const char *keep[] = {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                        "LSAN_OPTIONS", "TMPDIR", "DISPLAY", "XAUTHORITY"};
  for (const char *k : keep)
    if (const char *v = getenv(k))
      env[k] = v;
  if (!env.count("PATH"))
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  env["LC_ALL"] = "C";
  return env;
}

// Splits each entry at its first '=', so a value may contain more of them, and skips an entry that
// has none. An LC_ALL of the test itself is kept here, where default_environment() overrides it.
static std::map<std::string, std::string> inherited_environment() {
  std::map<std::string, std::string> env;
  for (char **e = environ; *e; ++e) {
    const char *eq = strchr(*e, '=');
    if (eq)
      env[std::string(static_cast<const char *>(*e), eq)] = eq + 1;
  }
  if (!env.count("LC_ALL"))
    env["LC_ALL"] = "C";
  return env;
}

RunResult run_program(const std::vector<std::string> &argv,
                      const RunOptions &options) {
  if (argv.empty())
    throw std::invalid_argument("run_program: empty argument vector");

  auto env = options.inherit_env ? inherited_environment()
                                 : default_environment();
  // Removal comes after the additions, so a name given in both env and unset is absent in the
  // child.
  for (const auto &kv : options.env)
    env[kv.first] = kv.second;
  for (const auto &k : options.unset)
    env.erase(k);

  std::vector<std::string> env_strings;
  for (const auto &kv : env)
    env_strings.push_back(kv.first + "=" + kv.second);
  std::vector<char *> envp;
  // envp points into the strings of env_strings, so the vector must be complete before the first
  // pointer is taken and must not change until the fork.
  for (auto &s : env_strings)
    envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = argv;
  // Only the word that the child sees changes; the program to look up is still taken from argv[0].
  if (!options.argv0.empty())
    args[0] = options.argv0;
  std::vector<char *> argp;
  for (auto &s : args)
    argp.push_back(s.data());
  argp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec leaves the program only the copies made by dup2. Otherwise it would hold the
  // write end of its own input and never see the end of it.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) ||
      pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("run_program: pipe failed");

  // Look the program up before forking so that the child does no work
  // that could fail silently.
  std::string program = argv[0];
  std::string path_value = env.count("PATH") ? env["PATH"] : "";

  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("run_program: fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
      _exit(126);
    // An ignored signal stays ignored across exec, so the default is restored in case the test
    // process ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    if (program.find('/') != std::string::npos) {
      execve(program.c_str(), argp.data(), envp.data());
    } else {
      std::stringstream ss(path_value);
      std::string dir;
      // execve returns only on failure, so the loop goes on to the next directory. With "/a::/b"
      // it tries /a, then the current directory, then /b.
      while (std::getline(ss, dir, ':')) {
        std::string full = (dir.empty() ? "." : dir) + "/" + program;
        execve(full.c_str(), argp.data(), envp.data());
      }
    }
    dprintf(2, "run_program: cannot execute %s: %s\n", program.c_str(),
            strerror(errno));
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // copied from the test process.
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  RunResult result;
  // A child that exits without reading all of its input must fail the
  // test's assertions, not kill the test process with SIGPIPE.
  struct sigaction ignore_pipe = {}, old_pipe = {};
  ignore_pipe.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore_pipe, &old_pipe);
  size_t written = 0;
  const std::string &input = options.stdin_data;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could wait for a child that is itself waiting for its
    // output to be read.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool killed = false;
  while (out_fd >= 0 || err_fd >= 0) {
    struct pollfd fds[3];
    int n = 0;
    int idx_in = -1, idx_out = -1, idx_err = -1;
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      idx_in = n++;
    }
    if (out_fd >= 0) {
      fds[n] = {out_fd, POLLIN, 0};
      idx_out = n++;
    }
    if (err_fd >= 0) {
      fds[n] = {err_fd, POLLIN, 0};
      idx_err = n++;
    }
    int r = poll(fds, n, 200);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are compared, so a limit of 60 takes effect once the difference is 61. The
    // loop goes on afterwards to collect what is left in the pipes.
    if (!killed && now.tv_sec - start.tv_sec > options.timeout_seconds) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      continue;
    char buf[65536];
    if (idx_in >= 0 && (fds[idx_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_fd, input.data() + written, input.size() - written);
      if (w > 0)
        written += w;
      if (w < 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    // A hangup is handled by reading as well: buffered data still arrives, and only a read that
    // returns nothing closes the descriptor.
    if (idx_out >= 0 && (fds[idx_out].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(out_fd, buf, sizeof buf);
      if (got > 0)
        result.out.append(buf, got);
      else {
        close(out_fd);
        out_fd = -1;
      }
    }
    if (idx_err >= 0 && (fds[idx_err].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(err_fd, buf, sizeof buf);
      if (got > 0)
        result.err.append(buf, got);
      else {
        close(err_fd);
        err_fd = -1;
      }
    }
  }
  if (in_fd >= 0)
    close(in_fd);
  int wstatus = 0;
  sigaction(SIGPIPE, &old_pipe, nullptr);
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.term_signal = WTERMSIG(wstatus);
  }
  return result;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string &path, const std::string &content,
                unsigned mode) {
  {
    std::ofstream outf(path, std::ios::binary | std::ios::trunc);
    if (!outf)
      throw std::runtime_error("cannot write " + path);
    outf << content;
  }
  // The stream is closed by now, and chmod sets the mode without regard to the umask.
  chmod(path.c_str(), mode);
}

bool file_exists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace testkit
