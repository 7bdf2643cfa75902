// The compiler proper started ahead of its command line.
#include "vexel/vexel-ahead.h"

#include "support/paths.h"
#include "vexel/vexel-prefix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct waiting_compiler {
  pid_t pid = -1;
  int command_end = -1;  // the pipe its command line goes into
  std::string program;   // the path the driver's lookup must find
};
waiting_compiler ahead;

bool starts_with(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool ends_with(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcmp(text + n - m, suffix) == 0;
}

// A guess from the words alone, before any option is decoded: -c or -S of
// exactly one C source, with none of the options that run other programs
// first, show or time the commands, or look for programs elsewhere.  A
// wrong guess costs time only: the command list that runs the compiler
// decides.
bool compile_of_one_source(int argc, char **argv) {
  static const char *const other_road[] = {
      "-E", "-M", "-MM", "-P", "-v", "-###", "-pipe", "-x", "-fpreprocessed",
      "-no-integrated-cpp", "-traditional", "-traditional-cpp",
      "-no-canonical-prefixes", "-wrapper", "-"};
  static const char *const other_road_prefixes[] = {
      "-save-temps", "-B", "--prefix", "-time", "--help", "--version",
      "--target-help", "-print-", "-dump", "-fcompare-debug", "-specs",
      "--specs", "--completion"};
  bool compile = false;
  int sources = 0;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] != '-') {
      if (ends_with(a, ".c"))
        ++sources;
      continue;
    }
    if (!strcmp(a, "-c") || !strcmp(a, "-S"))
      compile = true;
    for (const char *o : other_road)
      if (!strcmp(a, o))
        return false;
    for (const char *o : other_road_prefixes)
      if (starts_with(a, o))
        return false;
  }
  return compile && sources == 1;
}

// clang for the vexcomp this child becomes: its messages go into a file
// in memory, and vexcomp gets the process and its ends by their numbers,
// as "PID:TEXT:WORDS:OUTPUT:MESSAGES"; "" when it could not be started.
std::string start_clang_for_compiler() {
  int messages = memfd_create("clang-messages", MFD_CLOEXEC);
  clang_started_ahead clang;
  if (messages < 0)
    return "";
  if (!start_clang_ahead_of_words(messages, &clang)) {
    close(messages);
    return "";
  }
  for (int fd : {clang.text_end, clang.words_end, clang.output_end, messages})
    fcntl(fd, F_SETFD, 0);
  return std::to_string(clang.pid) + ":" + std::to_string(clang.text_end) +
         ":" + std::to_string(clang.words_end) + ":" +
         std::to_string(clang.output_end) + ":" + std::to_string(messages);
}

// The driver's child that becomes vexcomp, waiting for its command line
// on COMMAND_FD.  clang is started from here, before the exec, as it takes
// far longer to start than anything else in a compile; vexcomp takes it
// over as its own child.  The child has a copy of the driver's streams:
// it never returns, flushes or runs the driver's exit handlers.
[[noreturn]] void become_waiting_compiler(std::string &program,
                                          int command_fd) {
  // What the compiler would inherit later: SIGCHLD at its default (its
  // own children are waited for).
  signal(SIGCHLD, SIG_DFL);
  std::string clang = start_clang_for_compiler();
  fcntl(command_fd, F_SETFD, 0);
  std::string fd = std::to_string(command_fd);
  char *args[] = {program.data(), const_cast<char *>("--command-fd"),
                  fd.data(), const_cast<char *>("--clang"), clang.data(),
                  nullptr};
  if (clang.empty())
    args[3] = nullptr;
  execv(program.c_str(), args);
  _exit(127);
}

}  // namespace

void start_compiler_ahead(int argc, char **argv) {
  if (ahead.pid > 0 || !compile_of_one_source(argc, argv))
    return;
  // Where the exec prefix lookup finds the compiler of an installation
  // that has not been pointed elsewhere.
  char *moved = relocate_prefix(argv[0], "/usr/bin/", "/usr/libexec/vexel/");
  std::string program = moved ? moved : "/usr/libexec/vexel/";
  free(moved);
  program += default_machine_suffix;
  program += "vexcomp";
  if (access(program.c_str(), X_OK) != 0)
    return;
  int command[2];
  if (pipe2(command, O_CLOEXEC) != 0)
    return;
  // What the compiler would inherit later: the driver's larger stack
  // limit.
  raise_stack_limit(driver_stack_limit);
  pid_t pid = fork();
  if (pid == 0)
    become_waiting_compiler(program, command[0]);
  close(command[0]);
  if (pid < 0) {
    close(command[1]);
    return;
  }
  ahead.pid = pid;
  ahead.command_end = command[1];
  ahead.program = std::move(program);
  atexit(end_compiler_ahead);
}

// The command line as the waiting compiler reads it: the numbers of words
// and of environment entries, then each of them ended by a NUL.
int run_compiler_ahead(const char *const *argv, int *status) {
  if (ahead.pid <= 0)
    return 0;
  if (!argv[0] || ahead.program != argv[0]) {
    end_compiler_ahead();
    return 0;
  }
  size_t words = 0, entries = 0;
  while (argv[words])
    ++words;
  while (environ[entries])
    ++entries;
  std::string message =
      std::to_string(words) + " " + std::to_string(entries) + "\n";
  for (size_t i = 0; i < words; ++i)
    message.append(argv[i], strlen(argv[i]) + 1);
  for (size_t i = 0; i < entries; ++i)
    message.append(environ[i], strlen(environ[i]) + 1);
  // A compiler that is gone leaves the pipe without a reader: that shows
  // as a failed write, not as the driver's own SIGPIPE.
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  size_t sent = 0;
  while (sent < message.size()) {
    ssize_t n = write(ahead.command_end, message.data() + sent,
                      message.size() - sent);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    sent += static_cast<size_t>(n);
  }
  if (sent < message.size()) {
    // The SIGPIPE of the failed write is taken before it is unblocked.
    struct timespec none = {0, 0};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (sent < message.size()) {
    end_compiler_ahead();
    return 0;
  }
  close(ahead.command_end);
  ahead.command_end = -1;
  pid_t pid = ahead.pid;
  ahead.pid = -1;
  while (waitpid(pid, status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return 1;
}

void end_compiler_ahead() {
  if (ahead.command_end >= 0) {
    // Without a command line it ends at once, leaving nothing.
    close(ahead.command_end);
    ahead.command_end = -1;
  }
  if (ahead.pid > 0) {
    while (waitpid(ahead.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ahead.pid = -1;
  }
}

bool start_clang_ahead_of_words(int messages_fd, clang_started_ahead *clang) {
  int text[2] = {-1, -1}, words[2] = {-1, -1}, output[2] = {-1, -1};
  bool made = pipe2(text, O_CLOEXEC) == 0 && pipe2(words, O_CLOEXEC) == 0 &&
              pipe2(output, O_CLOEXEC) == 0;
  std::string name = "/dev/fd/" + std::to_string(words[0]);
  pid_t pid = -1;
  // Without /proc clang could not open the pipe by name and would take
  // the word for an input file.
  if (made && access(name.c_str(), R_OK) == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, messages_fd, 2);
    posix_spawn_file_actions_adddup2(&actions, text[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // Onto itself: the descriptor loses its close-on-exec flag in clang.
    posix_spawn_file_actions_adddup2(&actions, words[0], words[0]);
    std::string response = "@" + name;
    char *args[] = {const_cast<char *>("clang"), response.data(), nullptr};
    if (posix_spawnp(&pid, "clang", &actions, nullptr, args, environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  for (int fd : {text[0], words[0], output[1]})
    if (fd >= 0)
      close(fd);
  if (pid < 0) {
    for (int fd : {text[1], words[1], output[0]})
      if (fd >= 0)
        close(fd);
    return false;
  }
  clang->pid = pid;
  clang->text_end = text[1];
  clang->words_end = words[1];
  clang->output_end = output[0];
  return true;
}
