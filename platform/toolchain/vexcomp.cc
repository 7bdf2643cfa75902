// vexcomp: the compiler proper for C on Pelmora's target.  It reads its
// command line itself, with the option machinery of the collection (see
// vexcomp-options.cc), preprocesses every C and assembler source with our
// preprocessor engine (vexcomp-preprocess.cc, vexcomp-text-writer.cc) and
// leaves the translation of the preprocessed text to clang (see
// vexcomp-clang.cc for what is mapped and what is refused).  With
// -fdump-final-insns=FILE it also writes the final-insns dump that the
// driver's -fcompare-debug compares (see vexcomp-dump.cc).
//
// Tests set VEXCOMP_TEST_ALTER_SECOND_DUMP to make the dump of a
// -fcompare-debug-second compilation differ; no command line reaches it.
#include "platform/toolchain/vexcomp-clang.h"
#include "platform/toolchain/vexcomp-clang-diagnostics.h"
#include "platform/toolchain/vexcomp-debug-files.h"
#include "platform/toolchain/vexcomp-dump.h"
#include "platform/toolchain/vexcomp-options.h"
#include "platform/toolchain/vexcomp-preprocess.h"

#include "support/temp-files.h"
#include "vexel/vexel-ahead.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/edit-context.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The text clang reads (our preprocessor's, or the preprocessed input).
std::string clang_text_file;
// Our preprocessor's text when clang reads it from a pipe on its standard
// input: no temporary file written and read again.
std::string clang_text;
bool text_on_pipe = false;

bool read_file(const std::string &path, std::string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return bool(out);
}

// Writes all of DATA to FD (a pipe that may be full for a while, or a
// file); false with errno when a write fails.
bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= (size_t)n;
  }
  return true;
}

// Only around our writes into clang's pipes: a clang that ended early
// makes them fail instead of ending us.  clang itself starts with the
// default action.
struct sigpipe_ignored {
  sigpipe_ignored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old);
  }
  ~sigpipe_ignored() { sigaction(SIGPIPE, &old, nullptr); }
  struct sigaction old;
};

// Hands the text to clang through the pipe's end FD, then closes it.  A
// clang that ends early (a bad option) leaves the rest unread: that is no
// error of ours, its status tells.
void write_text_to(int fd) {
  sigpipe_ignored guard;
  write_all(fd, clang_text.data(), clang_text.size());
  close(fd);
}

void trace_words(const std::vector<std::string> &words) {
  if (getenv("VEXCOMP_TRACE")) {
    for (const auto &w : words)
      fprintf(stderr, "%s ", w.c_str());
    fputc('\n', stderr);
  }
}

// Starts the clang command, its error stream on the messages' file and,
// when TEXT_END is a pipe's reading end, its standard input on it; its
// standard output on OUTPUT_END when that is not -1.  The child is spawned
// (no copy of this process's memory is made).  Returns posix_spawnp's
// error, 0 when clang runs as *PID.
int spawn_clang(std::vector<std::string> &words,
                const clang_messages &messages, int text_end, pid_t *pid,
                int output_end = -1) {
  std::vector<char *> args;
  for (auto &w : words)
    args.push_back(w.data());
  args.push_back(nullptr);
  fflush(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (messages.file)
    posix_spawn_file_actions_adddup2(&actions, fileno(messages.file), 2);
  if (text_end >= 0)
    posix_spawn_file_actions_adddup2(&actions, text_end, 0);
  if (output_end >= 0)
    posix_spawn_file_actions_adddup2(&actions, output_end, 1);
  int failure =
      posix_spawnp(pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failure;
}

// What clang's failure to start looks like: its own words would have gone
// among its messages.  Returns the status.
int report_spawn_failure(clang_messages &messages, const char *program,
                         int failure) {
  FILE *err = messages.file ? messages.file : stderr;
  fprintf(err, "vexcomp: error: cannot run %s: %s\n", program,
          strerror(failure));
  fflush(err);
  clang_messages_report(&messages);
  return 1;
}

// Reaps clang, then reports its messages; *PID is cleared at once, since
// the error limit may end the run while they are reported.
int wait_for_clang(pid_t *pid, clang_messages &messages) {
  int status = 0;
  while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  *pid = -1;
  clang_messages_report(&messages, &status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs the clang command as a child once the text is ready and returns its
// exit status; its messages are reported through ours.
int run_child(std::vector<std::string> &words) {
  add_clang_message_words(words);
  clang_messages messages;
  messages.text_file = clang_text_file;
  if (text_on_pipe)
    messages.text = &clang_text;
  clang_messages_open(&messages);
  trace_words(words);
  int pipe_ends[2] = {-1, -1};
  if (text_on_pipe && pipe2(pipe_ends, O_CLOEXEC) != 0) {
    error_at_location(UNKNOWN_LOCATION, "cannot run %qs: %m", "clang");
    return 1;
  }
  pid_t pid;
  int failure = spawn_clang(words, messages, pipe_ends[0], &pid);
  if (text_on_pipe)
    close(pipe_ends[0]);
  if (failure) {
    if (text_on_pipe)
      close(pipe_ends[1]);
    return report_spawn_failure(messages, words[0].c_str(), failure);
  }
  if (text_on_pipe)
    write_text_to(pipe_ends[1]);
  return wait_for_clang(&pid, messages);
}

// The road of most compiles: clang is started before our preprocessor
// runs, so that its start-up (loading its large libraries) overlaps our
// work, and reads the text from a pipe while it is written.  The name of
// the main file it is told up front is the one the text's first line
// marker will carry; the text goes through only once that line shows it.
// clang reads its whole input before it makes any output or message of
// its own about the code, so a run whose preprocessing fails stops it
// before the end of the text and it leaves nothing behind.
struct early_clang {
  pid_t pid = -1;           // started and not yet reaped
  int failure = 0;          // posix_spawnp's error: clang did not start
  int text_end = -1;        // the pipe's writing end, non-blocking
  int words_end = -1;       // started ahead: the pipe its words go into
  int output_end = -1;      // the reading end of clang's standard output
  std::string in_place;     // the output file we fill with clang's assembly
  size_t sent = 0;          // how much of clang_text went through
  bool checked = false;     // the first line carries the name told
  bool wrong_name = false;  // it does not: nothing goes through
  bool stopped = false;     // the run ends: no more text is kept
  std::string main_name;
  std::vector<std::string> words;
  clang_messages messages;
};
early_clang early;
// For the signal handler, which must not touch the structure.
volatile sig_atomic_t early_pid = 0;

// Pushes as much of the text not yet sent as the pipe takes now, or with
// ALL, the whole rest (waiting for clang to read it).  clang that ended
// early (a bad option) leaves the rest unread: its status tells.
void send_text(bool all) {
  if (early.text_end < 0 || early.wrong_name)
    return;
  if (!early.checked) {
    if (!all && clang_text.find('\n') == std::string::npos)
      return;
    std::string name;
    if (!leading_marker_name(clang_text, &name) || name != early.main_name) {
      early.wrong_name = true;
      return;
    }
    early.checked = true;
  }
  if (all)
    fcntl(early.text_end, F_SETFL,
          fcntl(early.text_end, F_GETFL) & ~O_NONBLOCK);
  sigpipe_ignored guard;
  while (early.sent < clang_text.size()) {
    ssize_t n = write(early.text_end, clang_text.data() + early.sent,
                      clang_text.size() - early.sent);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      break;
    if (n <= 0) {
      close(early.text_end);
      early.text_end = -1;
      break;
    }
    early.sent += (size_t)n;
  }
}

// The preprocessor's stream writes here: the text is kept whole for
// reading clang's messages back, and goes on to clang as it comes.
ssize_t write_to_clang(void *, const char *data, size_t size) {
  if (!early.stopped) {
    clang_text.append(data, size);
    send_text(false);
  }
  return (ssize_t)size;
}

// Ends a started clang that must not translate: killed before it has read
// the end of its text, reaped, and its messages (about its options, say)
// thrown away.  Also on exit() after a fatal error.
void stop_early_clang() {
  early.stopped = true;
  if (early.pid > 0) {
    kill(early.pid, SIGKILL);
    early_pid = 0;
    while (waitpid(early.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    early.pid = -1;
  }
  if (early.text_end >= 0) {
    close(early.text_end);
    early.text_end = -1;
  }
  if (early.words_end >= 0) {
    close(early.words_end);
    early.words_end = -1;
  }
  if (early.output_end >= 0) {
    close(early.output_end);
    early.output_end = -1;
  }
  if (early.messages.file) {
    fclose(early.messages.file);
    early.messages.file = nullptr;
  }
}

bool stop_registered = false;

void stop_early_clang_at_exit() {
  if (!stop_registered)
    atexit(stop_early_clang);
  stop_registered = true;
}

// clang takes far longer to start than anything else in a compile (it
// loads its large libraries first), and its words are known only once our
// locale, options and mapping are done.  Where the command line shows the
// early road, clang is started before all that, with its words to come as
// a response file on a pipe; it waits for them, and a run that turns out
// otherwise (an option refused, another road) ends it before it has read
// a word.  The same clang words then go through either way.
bool early_road_likely(int argc, char **argv) {
  bool named_output = false;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!strcmp(a, "-o") && i + 1 < argc) {
      ++i;
      named_output = strcmp(argv[i], "-") != 0;
    } else if (!strcmp(a, "-E") || !strcmp(a, "-P") || !strcmp(a, "-M") ||
               !strcmp(a, "-MM") || !strcmp(a, "-fpreprocessed") ||
               !strcmp(a, "-v")) {
      return false;
    }
  }
  return named_output;
}

void start_clang_now() {
  clang_started_ahead clang;
  if (!clang_messages_open(&early.messages))
    return;
  fflush(nullptr);
  if (!start_clang_ahead_of_words(fileno(early.messages.file), &clang)) {
    fclose(early.messages.file);
    early.messages.file = nullptr;
    return;
  }
  early.pid = clang.pid;
  early_pid = early.pid;
  early.text_end = clang.text_end;
  early.words_end = clang.words_end;
  early.output_end = clang.output_end;
  early.messages.text = &clang_text;
  stop_early_clang_at_exit();
}

// A clang started ahead that this run does not want.
void drop_clang_started_ahead() {
  if (early.words_end < 0)
    return;
  stop_early_clang();
  early = early_clang();
}

void start_clang_ahead(int argc, char **argv) {
  if (early_road_likely(argc, argv))
    start_clang_now();
}

// The command line of a vexcomp the driver started ahead of it: the
// counts of words and of environment entries, then each of them ended by
// a NUL, up to the end of the pipe.
struct command_from_driver {
  std::string text;
  std::vector<char *> argv, env;
};

bool read_command_from_driver(int fd, command_from_driver *command) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    command->text.append(buffer, (size_t)n);
  }
  close(fd);
  std::string &text = command->text;
  size_t line_end = text.find('\n');
  unsigned long words = 0, entries = 0;
  if (line_end == std::string::npos ||
      sscanf(text.c_str(), "%lu %lu", &words, &entries) != 2 || words == 0)
    return false;
  size_t at = line_end + 1;
  for (unsigned long i = 0; i < words + entries; ++i) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos)
      return false;
    (i < words ? command->argv : command->env).push_back(&text[at]);
    at = end + 1;
  }
  if (at != text.size())
    return false;
  command->argv.push_back(nullptr);
  command->env.push_back(nullptr);
  return true;
}

// What the driver adds to its environment for its own programs between its
// start and the compile: clang reads none of it.
bool driver_export(const std::string &entry) {
  std::string name = entry.substr(0, entry.find('='));
  return name.compare(0, 8, "COLLECT_") == 0 || name == "VEXEL_EXEC_PREFIX" ||
         name == "OFFLOAD_TARGET_NAMES";
}

// Whether ENV differs from BEFORE only in the driver's exports.
bool only_driver_exports_differ(const std::vector<std::string> &before,
                                char *const *env) {
  std::vector<std::string> now, old = before;
  for (char *const *e = env; *e; ++e)
    now.emplace_back(*e);
  std::sort(now.begin(), now.end());
  std::sort(old.begin(), old.end());
  std::vector<std::string> changed;
  std::set_symmetric_difference(old.begin(), old.end(), now.begin(),
                                now.end(), std::back_inserter(changed));
  return std::all_of(changed.begin(), changed.end(), driver_export);
}

// The clang the driver started for us before it became vexcomp, as
// "PID:TEXT:WORDS:OUTPUT:MESSAGES" (the process and our ends of its
// pipes and messages' file), taken over as if started here.  False, with
// its descriptors closed, when it is no longer running; false, leaving
// everything named alone, when it is no child of ours.
bool adopt_clang_of_driver(const char *clang_fds) {
  int pid, text, words, output, messages;
  if (sscanf(clang_fds, "%d:%d:%d:%d:%d", &pid, &text, &words, &output,
             &messages) != 5 ||
      pid <= 0)
    return false;
  int fds[] = {text, words, output, messages};
  int status;
  pid_t state = waitpid(pid, &status, WNOHANG);
  // No child of ours: neither it nor the descriptors named are ours.
  if (state < 0)
    return false;
  // Ended already (it could not load, say): a clang started here says why.
  FILE *file = state == 0 ? fdopen(messages, "w+") : nullptr;
  if (!file) {
    if (state == 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    for (int fd : fds)
      close(fd);
    return false;
  }
  for (int fd : fds)
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  early.pid = pid;
  early_pid = pid;
  early.text_end = text;
  early.words_end = words;
  early.output_end = output;
  early.messages.file = file;
  early.messages.text = &clang_text;
  stop_early_clang_at_exit();
  return true;
}

// A vexcomp started by the driver before it knew the command line
// ("vexcomp --command-fd N [--clang PID:TEXT:WORDS:OUTPUT:MESSAGES]"):
// clang, which the driver started (or else we start at once: the driver
// saw a compile of one source), waits for its words while the driver
// works out ours.  False when the driver ends us without one.  Otherwise
// *ARGC, *ARGV and the environment are the command's, and the clang
// started ahead stays only where they keep to the early road and the
// environment it was started with.
bool take_command_from_driver(const char *fd_text, const char *clang_fds,
                              int *argc, char ***argv,
                              command_from_driver *command) {
  int fd = atoi(fd_text);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> started_with;
  for (char **e = environ; *e; ++e)
    started_with.emplace_back(*e);
  if (!clang_fds || !adopt_clang_of_driver(clang_fds))
    start_clang_now();
  if (!read_command_from_driver(fd, command)) {
    drop_clang_started_ahead();
    return false;
  }
  environ = command->env.data();
  *argc = (int)command->argv.size() - 1;
  *argv = command->argv.data();
  if (!early_road_likely(*argc, *argv) ||
      !only_driver_exports_differ(started_with, environ))
    drop_clang_started_ahead();
  return true;
}

// A word of a response file as clang splits one (the GNU rules): a
// backslash keeps the next character, blank, quote or backslash, as it is.
void append_response_word(std::string &out, const std::string &word) {
  for (char c : word) {
    if (strchr(" \t\n\r\v\f\\\"'", c))
      out += '\\';
    out += c;
  }
  out += '\n';
}

// Hands the words to the clang started ahead.  False when they cannot go
// as a response file (an empty word, or more than the pipe takes without
// waiting for clang to read): that clang is ended and a new one started.
bool send_words_ahead() {
  std::string text;
  for (size_t i = 1; i < early.words.size(); ++i) {
    if (early.words[i].empty())
      return false;
    append_response_word(text, early.words[i]);
  }
  int room = fcntl(early.words_end, F_GETPIPE_SZ);
  if (room <= 0 || text.size() > (size_t)room)
    return false;
  {
    // A clang that ended already (it could not load) leaves the words
    // unread: its status tells.
    sigpipe_ignored guard;
    write_all(early.words_end, text.data(), text.size());
  }
  close(early.words_end);
  early.words_end = -1;
  return true;
}

// False when no pipe can be made: the text then waits for the late road,
// which says why it cannot run clang.
bool start_early_clang() {
  add_clang_message_words(early.words);
  if (early.words_end >= 0) {
    if (send_words_ahead()) {
      fcntl(early.text_end, F_SETFL,
            fcntl(early.text_end, F_GETFL) | O_NONBLOCK);
      return true;
    }
    std::vector<std::string> words = std::move(early.words);
    std::string main_name = std::move(early.main_name);
    std::string in_place = std::move(early.in_place);
    drop_clang_started_ahead();
    early.words = std::move(words);
    early.main_name = std::move(main_name);
    early.in_place = std::move(in_place);
  }
  int pipe_ends[2], output[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0)
    return false;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return false;
  }
  clang_messages_open(&early.messages);
  early.messages.text = &clang_text;
  stop_early_clang_at_exit();
  early.failure = spawn_clang(early.words, early.messages, pipe_ends[0],
                              &early.pid, output[1]);
  close(pipe_ends[0]);
  close(output[1]);
  early.output_end = output[0];
  if (early.failure) {
    early.pid = -1;
    close(pipe_ends[1]);
    close(early.output_end);
    early.output_end = -1;
    return true;
  }
  early_pid = early.pid;
  early.text_end = pipe_ends[1];
  fcntl(early.text_end, F_SETFL,
        fcntl(early.text_end, F_GETFL) | O_NONBLOCK);
  return true;
}

// The driver's temporary assembly is made for us empty, and clang would
// replace it by renaming its own file over it.  On ext4 a rename over an
// existing file starts writing the new one out at once, and removing it
// afterwards (the driver does, as soon as the assembler has read it) then
// waits for that write: more than half a millisecond of every compile.
// Such a file, empty, ours, with one name, is filled in place instead,
// with what clang writes on its standard output.
bool empty_file_of_ours(const std::string &path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1 &&
         st.st_uid == geteuid() && (st.st_mode & 07777) == 0600;
}

// Opens the empty file PATH to be filled: no truncation (of a file that
// holds nothing), so ext4 does not write it out early either.  -1 with
// errno on failure.
int open_in_place(const std::string &path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 ||
                  (st.st_size != 0 && ftruncate(fd, 0) != 0))) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// After the text is whole and right: the rest goes through, the pipe is
// closed and clang waited for.  What clang writes on its standard output
// goes on to ours as it comes, before its messages, as when it wrote there
// itself; for an output filled in place, into that file, emptied again if
// clang fails (with FIX_CHECKSUMS the debug information's checksums are
// put in first, so the file gets the whole assembly once clang has
// succeeded).  Returns clang's status.
int finish_early_clang(bool fix_checksums = false) {
  trace_words(early.words);
  if (early.failure)
    return report_spawn_failure(early.messages, early.words[0].c_str(),
                                early.failure);
  fflush(nullptr);
  send_text(true);
  if (early.text_end >= 0) {
    close(early.text_end);
    early.text_end = -1;
  }
  early_pid = 0;
  bool in_place = !early.in_place.empty();
  int file = -1, file_error = 0;
  if (in_place && !fix_checksums &&
      (file = open_in_place(early.in_place)) < 0)
    file_error = errno;
  std::string kept;  // the whole assembly, for the checksums
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(early.output_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    if (!in_place)
      fwrite(buffer, 1, (size_t)n, stdout);
    else if (fix_checksums)
      kept.append(buffer, (size_t)n);
    else if (file >= 0 && !file_error && !write_all(file, buffer, (size_t)n))
      file_error = errno;
  }
  close(early.output_end);
  early.output_end = -1;
  if (!in_place)
    fflush(stdout);
  int status = wait_for_clang(&early.pid, early.messages);
  if (in_place && fix_checksums && status == 0) {
    std::string fixed = set_file_checksums(kept);
    file = open_in_place(early.in_place);
    if (file < 0 || !write_all(file, fixed.data(), fixed.size()))
      file_error = errno;
  }
  if (file >= 0) {
    if (status != 0 && ftruncate(file, 0) != 0 && !file_error)
      file_error = errno;
    if (close(file) != 0 && !file_error)
      file_error = errno;
  }
  if (status == 0 && file_error) {
    errno = file_error;
    error_at_location(UNKNOWN_LOCATION, "cannot write %qs: %m",
                      early.in_place.c_str());
    status = 1;
  }
  return status;
}

// Compiles with clang writing the assembly where the dump can read it,
// then writes the dump beside the requested output.  STARTED: clang runs
// already, writing to the requested output.
int compile_with_dump(clang_job &job, bool started) {
  std::string assembly_file = job.output;
  bool temporary =
      job.output.empty() || job.output == "-" || job.output == "/dev/null";
  if (temporary) {
    char *name = create_temp_file(".s");
    assembly_file = name;
    free(name);
  }
  int status;
  if (started) {
    status = finish_early_clang();
  } else {
    job.words.push_back("-o");
    job.words.push_back(assembly_file);
    status = run_child(job.words);
  }
  if (status == 0 && job.debug_info &&
      !set_file_checksums_in_file(assembly_file)) {
    error_at_location(UNKNOWN_LOCATION, "cannot rewrite %qs: %m",
                      assembly_file.c_str());
    status = 1;
  }
  std::string assembly;
  if (status == 0 && !read_file(assembly_file, &assembly)) {
    error_at_location(UNKNOWN_LOCATION, "cannot read %qs: %m",
                      assembly_file.c_str());
    status = 1;
  }
  if (status == 0) {
    std::string dump = strip_debug_information(assembly);
    if (global_options.flag_compare_debug && !dump.empty() &&
        getenv("VEXCOMP_TEST_ALTER_SECOND_DUMP"))
      dump[0] = dump[0] == '#' ? '@' : '#';
    if (!write_file(job.final_insns_dump, dump)) {
      error_at_location(UNKNOWN_LOCATION, "cannot write %qs: %m",
                        job.final_insns_dump.c_str());
      status = 1;
    }
    if (job.output == "-")
      fwrite(assembly.data(), 1, assembly.size(), stdout);
  }
  if (temporary)
    unlink(assembly_file.c_str());
  return status;
}

// Preprocesses the input with our engine into a temporary file that clang
// then reads; returns the status, and the file's name in *TEXT_FILE.
// The temporary text goes also when a fatal error ends the run with
// exit(), and when a signal ends it (the name is kept where the handler
// can reach it without allocating).
char temporary_text[PATH_MAX];

void remove_temporary_text() {
  if (temporary_text[0])
    unlink(temporary_text);
}

void on_termination_signal(int sig) {
  // A clang reading our text would otherwise take its end for the end of
  // the input and translate what it has.
  if (early_pid > 0)
    kill(early_pid, SIGKILL);
  remove_temporary_text();
  signal(sig, SIG_DFL);
  raise(sig);
}

void remove_temporary_text_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    struct sigaction sa = {};
    sa.sa_handler = on_termination_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// The text can go to clang through a pipe when it begins with a line
// marker: clang then takes the main file's name from the marker, as it
// does from a file of preprocessed text, and is told it for the debug
// information's unit name.  Without markers (-P) clang would name the
// unit after the file it reads, and dependency rules (-M, -MM) written
// to the text's own output keep that output a file.
bool pipe_possible(const vexcomp_command_line &line) {
  for (unsigned i = 1; i < line.count; ++i) {
    unsigned row = line.options[i].option_index;
    if (row == OPT_P || row == OPT_M || row == OPT_MM)
      return false;
  }
  return true;
}

int preprocess_to_memory(const vexcomp_command_line &line, clang_job &job) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  if (!stream)
    fatal_error(UNKNOWN_LOCATION, "cannot open %qs for writing: %m",
                "memory");
  job.pp.stream = stream;
  job.pp.for_compile = true;
  int status = run_preprocessor(line, job.pp);
  job.pp.stream = nullptr;
  fclose(stream);
  clang_text.assign(buffer, size);
  free(buffer);
  return status;
}

int preprocess_into_pipe(const vexcomp_command_line &line, clang_job &job) {
  cookie_io_functions_t to_clang = {nullptr, write_to_clang, nullptr, nullptr};
  FILE *stream = fopencookie(nullptr, "w", to_clang);
  if (!stream)
    fatal_error(UNKNOWN_LOCATION, "cannot open %qs for writing: %m",
                "memory");
  setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  job.pp.stream = stream;
  job.pp.for_compile = true;
  int status = run_preprocessor(line, job.pp);
  job.pp.stream = nullptr;
  fclose(stream);
  return status;
}

int preprocess_for_clang(const vexcomp_command_line &line, clang_job &job,
                         std::string *text_file) {
  char *name = create_temp_file(job.pp.assembler ? ".s" : ".i");
  *text_file = name;
  free(name);
  snprintf(temporary_text, sizeof temporary_text, "%s", text_file->c_str());
  atexit(remove_temporary_text);
  remove_temporary_text_on_signals();
  job.pp.output = *text_file;
  job.pp.for_compile = true;
  return run_preprocessor(line, job.pp);
}

int finish(int status) {
  report_clang_crash();
  // -fdiagnostics-generate-patch: the fix-its of the run as one unified
  // diff, after the messages.
  diagnostic_print_patch(global_diagnostic_state, stderr);
  diagnostic_state_finish(global_diagnostic_state);
  finish_preprocessor();
  return status != 0 || errors_seen() ? (status ? status : 1) : 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Lives for the whole run: the words and environment point into it.
  command_from_driver from_driver;
  if ((argc == 3 || (argc == 5 && strcmp(argv[3], "--clang") == 0)) &&
      strcmp(argv[1], "--command-fd") == 0) {
    if (!take_command_from_driver(argv[2], argc == 5 ? argv[4] : nullptr,
                                  &argc, &argv, &from_driver))
      return 0;
  } else {
    start_clang_ahead(argc, argv);
  }
  vexcomp_command_line line;
  read_vexcomp_command_line(argc, argv, &line);
  if (line.finished) {
    drop_clang_started_ahead();
    return line.status;
  }
  clang_job job;
  if (!map_onto_clang(line, argv[0], &job)) {
    drop_clang_started_ahead();
    return finish(1);
  }
  if (job.preprocess_only) {
    drop_clang_started_ahead();
    job.pp.output = job.output;
    return finish(run_preprocessor(line, job.pp));
  }
  std::string text_file;
  std::string main_name;
  // clang names its output after its input when given no -o.
  bool named_output = !job.output.empty() || global_options.flag_syntax_only;
  // The line table of preprocessed text names the real files (clang knows
  // them from the line markers), also for a .i of -save-temps; their
  // checksums are put right in the assembly afterwards, so clang writes to
  // a file we can rewrite.
  bool fix_checksums = job.debug_info &&
                       job.writes_assembly && job.final_insns_dump.empty();
  bool dump = !job.final_insns_dump.empty() && job.writes_assembly;
  // clang starts first where it writes straight to the requested output
  // (no temporary assembly to make and remove) and reads the text our
  // engine makes of a source (preprocessed input names its own main file).
  bool early_road =
      job.preprocess && !job.pp.preprocessed && named_output &&
      pipe_possible(line) &&
      (dump ? !(job.output.empty() || job.output == "-" ||
                job.output == "/dev/null")
            : !(fix_checksums && (job.output.empty() || job.output == "-")));
  bool started = false, text_ready = false;
  if (!early_road)
    drop_clang_started_ahead();
  if (early_road) {
    early.main_name = job.pp.input == "-" ? "<stdin>" : job.pp.input;
    early.words = job.words;
    early.words.insert(early.words.end(), {"-Xclang", "-main-file-name",
                                           "-Xclang", early.main_name, "-"});
    if (!dump && empty_file_of_ours(job.output))
      early.in_place = job.output;
    if (!job.output.empty())
      early.words.insert(early.words.end(),
                         {"-o", early.in_place.empty() ? job.output : "-"});
    remove_temporary_text_on_signals();
    if (start_early_clang()) {
      int status = preprocess_into_pipe(line, job);
      if (status != 0) {
        stop_early_clang();
        return finish(status);
      }
      text_ready = true;
      started = !early.wrong_name;
      if (!started)
        stop_early_clang();  // the late road below tells clang the name
    }
  }
  if (started) {
    text_on_pipe = true;
  } else if (job.preprocess && named_output && pipe_possible(line)) {
    int status = text_ready ? 0 : preprocess_to_memory(line, job);
    if (status != 0)
      return finish(status);
    text_on_pipe = leading_marker_name(clang_text, &main_name);
    if (!text_on_pipe) {
      // No marker after all: the text goes to a file, as without a pipe.
      char *name = create_temp_file(".i");
      text_file = name;
      free(name);
      snprintf(temporary_text, sizeof temporary_text, "%s", text_file.c_str());
      atexit(remove_temporary_text);
      remove_temporary_text_on_signals();
      if (!write_file(text_file, clang_text)) {
        error_at_location(UNKNOWN_LOCATION, "cannot write %qs: %m",
                          text_file.c_str());
        unlink(text_file.c_str());
        return finish(1);
      }
      job.words.push_back(text_file);
    } else {
      job.words.insert(job.words.end(), {"-Xclang", "-main-file-name",
                                         "-Xclang", main_name, "-"});
    }
  } else if (job.preprocess) {
    int status = preprocess_for_clang(line, job, &text_file);
    if (status != 0) {
      unlink(text_file.c_str());
      return finish(status);
    }
    job.words.push_back(text_file);
  }
  clang_text_file = job.preprocess ? text_file : job.pp.input;
  std::string assembly_copy;
  if (fix_checksums && (job.output.empty() || job.output == "-")) {
    char *name = create_temp_file(".s");
    assembly_copy = name;
    free(name);
  }
  int status;
  if (dump) {
    status = compile_with_dump(job, started);
  } else {
    std::string target = assembly_copy.empty() ? job.output : assembly_copy;
    if (started) {
      status = finish_early_clang(fix_checksums);
    } else {
      if (!target.empty()) {
        job.words.push_back("-o");
        job.words.push_back(target);
      }
      status = run_child(job.words);
    }
    // clang started early put them in the file it filled in place; a clang
    // started late wrote the file itself.
    bool filled_in_place = started && !early.in_place.empty();
    if (status == 0 && fix_checksums && target != "/dev/null" &&
        !filled_in_place && !set_file_checksums_in_file(target)) {
      error_at_location(UNKNOWN_LOCATION, "cannot rewrite %qs: %m",
                        target.c_str());
      status = 1;
    }
    if (!assembly_copy.empty()) {
      std::string text;
      if (status == 0 && read_file(assembly_copy, &text))
        fwrite(text.data(), 1, text.size(), stdout);
      unlink(assembly_copy.c_str());
    }
  }
  if (!text_file.empty())
    unlink(text_file.c_str());
  return finish(status);
}
