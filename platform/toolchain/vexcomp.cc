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
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/edit-context.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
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

// Hands the text to clang through the pipe's end FD, then closes it.  A
// clang that ends early (a bad option) leaves the rest unread: that is no
// error of ours, its status tells.
void write_text_to(int fd) {
  struct sigaction ignore = {}, old;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  const char *p = clang_text.data();
  size_t left = clang_text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    p += n;
    left -= (size_t)n;
  }
  close(fd);
  sigaction(SIGPIPE, &old, nullptr);
}

// Runs the clang command as a child and returns its exit status; its
// messages are reported through ours.  The child is spawned (no copy of
// this process's memory is made), its error stream on the messages' file
// and, for a text on the pipe, its standard input on the pipe.
int run_child(std::vector<std::string> &words) {
  add_clang_message_words(words);
  clang_messages messages;
  messages.text_file = clang_text_file;
  if (text_on_pipe)
    messages.text = &clang_text;
  clang_messages_open(&messages);
  if (getenv("VEXCOMP_TRACE")) {
    for (const auto &w : words)
      fprintf(stderr, "%s ", w.c_str());
    fputc('\n', stderr);
  }
  std::vector<char *> args;
  for (auto &w : words)
    args.push_back(w.data());
  args.push_back(nullptr);
  fflush(nullptr);
  int pipe_ends[2] = {-1, -1};
  if (text_on_pipe && pipe2(pipe_ends, O_CLOEXEC) != 0) {
    error_at_location(UNKNOWN_LOCATION, "cannot run %qs: %m", "clang");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (messages.file)
    posix_spawn_file_actions_adddup2(&actions, fileno(messages.file), 2);
  if (text_on_pipe)
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  pid_t pid;
  int failure =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (text_on_pipe)
    close(pipe_ends[0]);
  if (failure) {
    if (text_on_pipe)
      close(pipe_ends[1]);
    // Where the child's own words would have gone: among clang's messages.
    FILE *err = messages.file ? messages.file : stderr;
    fprintf(err, "vexcomp: error: cannot run %s: %s\n", args[0],
            strerror(failure));
    fflush(err);
    clang_messages_report(&messages);
    return 1;
  }
  if (text_on_pipe)
    write_text_to(pipe_ends[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  clang_messages_report(&messages, &status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Compiles with clang writing the assembly where the dump can read it,
// then writes the dump beside the requested output.
int compile_with_dump(clang_job &job) {
  std::string assembly_file = job.output;
  bool temporary =
      job.output.empty() || job.output == "-" || job.output == "/dev/null";
  if (temporary) {
    char *name = create_temp_file(".s");
    assembly_file = name;
    free(name);
  }
  job.words.push_back("-o");
  job.words.push_back(assembly_file);
  int status = run_child(job.words);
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
  vexcomp_command_line line;
  read_vexcomp_command_line(argc, argv, &line);
  if (line.finished)
    return line.status;
  clang_job job;
  if (!map_onto_clang(line, argv[0], &job))
    return finish(1);
  if (job.preprocess_only) {
    job.pp.output = job.output;
    return finish(run_preprocessor(line, job.pp));
  }
  std::string text_file;
  std::string main_name;
  // clang names its output after its input when given no -o.
  bool named_output = !job.output.empty() || global_options.flag_syntax_only;
  if (job.preprocess && named_output && pipe_possible(line)) {
    int status = preprocess_to_memory(line, job);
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
  // The line table of preprocessed text names the real files (clang knows
  // them from the line markers), also for a .i of -save-temps; their
  // checksums are put right in the assembly afterwards, so clang writes to
  // a file we can rewrite.
  bool fix_checksums = job.debug_info &&
                       job.writes_assembly && job.final_insns_dump.empty();
  std::string assembly_copy;
  if (fix_checksums && (job.output.empty() || job.output == "-")) {
    char *name = create_temp_file(".s");
    assembly_copy = name;
    free(name);
  }
  int status;
  if (!job.final_insns_dump.empty() && job.writes_assembly) {
    status = compile_with_dump(job);
  } else {
    std::string target = assembly_copy.empty() ? job.output : assembly_copy;
    if (!target.empty()) {
      job.words.push_back("-o");
      job.words.push_back(target);
    }
    status = run_child(job.words);
    if (status == 0 && fix_checksums && target != "/dev/null" &&
        !set_file_checksums_in_file(target)) {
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
