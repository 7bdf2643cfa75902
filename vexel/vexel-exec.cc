// Running phase commands.
#include "vexel/vexel-exec.h"

#include "support/must-alloc.h"
#include "support/pex.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/diagnostic-format-json.h"
#include "vexel/diagnostic-format-sarif.h"
#include "vexel/opts.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-specargs.h"
#include "vexel/vexel-ahead.h"
#include "vexel/vexel-bugreport.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel.h"

#include <cctype>
#include <deque>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

command_run_settings run_settings = {generate_bug_repro};

std::vector<std::string> split_wrapper_words(const char *wrapper) {
  std::vector<std::string> words;
  const char *p = wrapper;
  while (*p == ',')
    ++p;
  for (;;) {
    const char *end = strchr(p, ',');
    if (!end) {
      words.emplace_back(p);
      break;
    }
    words.emplace_back(p, end);
    p = end;
    while (*p == ',')
      ++p;
  }
  return words;
}

namespace {

// Wrapper words live for the whole run, like the arguments they join.
std::deque<std::string> wrapper_store;

bool plain_echo_char(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
         c == '.' || c == '/';
}

// One word of the -### echo, added to OUT.
void echo_quoted(std::string &out, const char *word) {
  bool plain = true;
  for (const char *p = word; *p; ++p)
    if (!plain_echo_char(*p)) {
      plain = false;
      break;
    }
  if (plain) {
    out += word;
    return;
  }
  out += '"';
  for (const char *p = word; *p; ++p) {
    if (*p == '"' || *p == '\\' || *p == '$')
      out += '\\';
    out += *p;
  }
  out += '"';
}

// One word of a -time=FILE line.
void write_time_word(FILE *f, const char *word) {
  bool quote = false;
  for (const char *p = word; *p; ++p)
    if (*p == '"' || *p == '\\' || *p == '$' ||
        isspace(static_cast<unsigned char>(*p))) {
      quote = true;
      break;
    }
  if (!quote) {
    fputs(word, f);
    return;
  }
  fputc('"', f);
  for (const char *p = word; *p; ++p) {
    if (*p == '"' || *p == '\\' || *p == '$')
      fputc('\\', f);
    fputc(*p, f);
  }
  fputc('"', f);
}

struct command {
  const char *prog;   // the program as the spec wrote it
  size_t first_word;  // index of its first word in the vector
  bool found;         // word 0 was replaced by a path from the exec prefixes
};

// Replaces word WORD by the program's path in the exec prefixes, when found.
bool look_up_program(std::vector<const char *> &argv, size_t word,
                     std::vector<std::string> &paths) {
  // Programs come from the exec prefixes, without multilib directories; a
  // program found nowhere is left to the command search path.
  char *path = search_prefixes_for_file(&exec_prefixes, argv[word], X_OK,
                                        false);
  if (!path)
    return false;
  paths.emplace_back(path);
  free(path);
  argv[word] = paths.back().c_str();
  return true;
}

bool document_files() {
  return diagnostic_current_output_format ==
             DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE ||
         diagnostic_current_output_format ==
             DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE;
}

void watch_document(const char *base) {
  if (diagnostic_current_output_format == DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE)
    json_output_watch_document(base);
  else
    sarif_output_watch_document(base);
}

// The document files the programs of a command list may write, so that
// one of them (the -E step of -save-temps) is not lost when the next
// writes the same file: each compile's -dumpbase, or without one the base
// name of the input, which names its document then.
void watch_documents(const std::vector<const char *> &argv) {
  if (!document_files())
    return;
  bool named = false;
  for (size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] && argv[i + 1] && strcmp(argv[i], "-dumpbase") == 0) {
      watch_document(argv[i + 1]);
      named = true;
    }
  const driver_run_state &state = driver_state;
  if (!named && state.input_file_number >= 0 &&
      state.input_file_number < state.n_infiles) {
    const char *name = state.infiles[state.input_file_number].name;
    const char *slash = strrchr(name, '/');
    watch_document(slash ? slash + 1 : name);
  }
}

void gather_documents() {
  if (diagnostic_current_output_format == DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE)
    json_output_gather_documents();
  else if (diagnostic_current_output_format ==
           DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE)
    sarif_output_gather_documents();
}

// Runs the commands of a list joined by pipes and waits for them all.
void run_pipeline(const std::vector<const char *> &argv,
                  const std::vector<command> &commands, bool timing,
                  std::vector<int> &statuses, std::vector<pex_time> &times) {
  pex_pipeline *pipe = pipeline_create(
      PEX_PIPE_STAGES | (timing ? PEX_TIME_CHILDREN : 0), progname,
      last_temp_file_name());
  for (size_t c = 0; c < commands.size(); ++c) {
    int flags = 0;
    if (c + 1 == commands.size())
      flags |= PEX_FINAL_STAGE;
    if (!commands[c].found)
      flags |= PEX_PATH_LOOKUP;
    char *const *words =
        const_cast<char *const *>(&argv[commands[c].first_word]);
    int err = 0;
    const char *failed = pipeline_run_stage(pipe, flags, words[0], words,
                                            nullptr, nullptr, &err);
    if (failed) {
      if (err) {
        errno = err;
        fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s: %m", words[0],
                    failed);
      }
      fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s", words[0],
                  failed);
    }
  }

  ++driver_state.execution_count;
  int count = static_cast<int>(commands.size());
  if (!pex_get_status(pipe, count, statuses.data()))
    fatal_error(UNKNOWN_LOCATION, "failed to get exit status: %m");
  if (timing) {
    times.resize(commands.size());
    if (!pipeline_get_times(pipe, count, times.data()))
      fatal_error(UNKNOWN_LOCATION, "failed to get process times: %m");
  }
  pipeline_destroy(pipe);
}

}  // namespace

void insert_wrapper(std::vector<const char *> &argv, const char *wrapper) {
  std::vector<std::string> words = split_wrapper_words(wrapper);
  std::vector<const char *> front;
  for (std::string &w : words) {
    wrapper_store.push_back(std::move(w));
    front.push_back(wrapper_store.back().c_str());
  }
  argv.insert(argv.begin(), front.begin(), front.end());
}

int execute() {
  // A command line inside a spec function's arguments would run text that
  // was only meant to be an argument.
  if (processing_spec_function)
    internal_check_failed("vexel/vexel", __LINE__, "execute");
  driver_run_state &state = driver_state;
  // The vector is worked on as a copy: the looked-up paths are held here,
  // and the spec engine empties its own vector before the next command list.
  std::vector<const char *> argv(spec_argv.begin(), spec_argv.end());
  if (argv.empty())
    return 0;
  // Looked-up paths; reserved so that their texts never move.
  std::vector<std::string> paths;
  paths.reserve(argv.size() + 1);

  const char *wrapper = global_options.wrapper_string;
  if (wrapper) {
    look_up_program(argv, 0, paths);
    insert_wrapper(argv, wrapper);
  }

  std::vector<command> commands;
  commands.push_back(command{argv[0], 0, false});
  if (!wrapper)
    commands[0].found = look_up_program(argv, 0, paths);
  for (size_t i = 0; i < argv.size(); ++i) {
    if (strcmp(argv[i], "|") != 0)
      continue;
    argv[i] = nullptr;
    if (i + 1 >= argv.size()) {
      // A "|" that ends the vector starts no command.
      break;
    }
    command c{argv[i + 1], i + 1, false};
    c.found = look_up_program(argv, i + 1, paths);
    commands.push_back(c);
  }
  argv.push_back(nullptr);
  watch_documents(argv);

  if (verbose_flag) {
    // Gathered and written at once: stderr is unbuffered, and a character
    // at a time would be a system call each.
    std::string echo;
    if (state.print_help_list)
      echo += '\n';
    for (size_t c = 0; c < commands.size(); ++c) {
      for (size_t w = commands[c].first_word; argv[w]; ++w) {
        echo += ' ';
        if (!*argv[w])
          echo += "\"\"";
        else if (cmdline.verbose_only_count)
          echo_quoted(echo, argv[w]);
        else
          echo += argv[w];
      }
      echo += c + 1 < commands.size() ? " |\n" : "\n";
    }
    fwrite(echo.data(), 1, echo.size(), stderr);
    fflush(stderr);
    if (cmdline.verbose_only_count) {
      ++state.execution_count;
      gather_documents();
      return 0;
    }
  }

  bool timing = global_options.report_times || cmdline.report_times_to_file;
  // The compiler started ahead takes a command list that is just it, run
  // as one would start it here.
  int ahead_status = 0;
  int ahead = commands.size() == 1 && commands[0].found && !wrapper && !timing
                  ? run_compiler_ahead(argv.data(), &ahead_status)
                  : 0;
  if (ahead < 0)
    fatal_error(UNKNOWN_LOCATION, "failed to get exit status: %m");
  if (ahead == 0)
    end_compiler_ahead();
  std::vector<int> statuses(commands.size());
  std::vector<pex_time> times;
  if (ahead > 0) {
    ++state.execution_count;
    statuses[0] = ahead_status;
  } else {
    run_pipeline(argv, commands, timing, statuses, times);
  }
  // What the programs wrote into the document files is kept before the
  // next program writes over it.
  gather_documents();

  int result = 0;
  for (size_t c = 0; c < commands.size(); ++c) {
    int status = statuses[c];
    if (WIFSIGNALED(status)) {
      int sig = WTERMSIG(status);
      // A killed phase may have left a partial output behind; the run ends
      // here, before the failure handling of the caller would remove it.
      if (sig != SIGPIPE)
        delete_failure_queue();
      switch (sig) {
      case SIGINT:
      case SIGQUIT:
      case SIGKILL:
      case SIGTERM:
        fatal_error(UNKNOWN_LOCATION, "%s signal terminated program %s",
                    strsignal(sig), commands[c].prog);
      case SIGPIPE:
        ++state.signal_count;
        result = -1;
        break;
      default:
        // Under JSON the message would go with a document never written.
        json_output_write_at_internal_error(global_diagnostic_state);
        internal_error_no_backtrace("%s signal terminated program %s",
                                    strsignal(sig), commands[c].prog);
      }
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      int code = WEXITSTATUS(status);
      if (global_options.flag_report_bug && c == 0 && code == 4 &&
          run_settings.report_bug) {
        const char *first = argv[0];
        const char *slash = strrchr(first, '/');
        if (slash && strncmp(slash + 1, "vexcomp", 7) == 0)
          run_settings.report_bug(&argv[0]);
      }
      if (code > state.greatest_status)
        state.greatest_status = code;
      result = -1;
    }

    if (timing) {
      const pex_time &t = times[c];
      double u = t.user_seconds + t.user_microseconds / 1.0e6;
      double s = t.system_seconds + t.system_microseconds / 1.0e6;
      if (u + s == 0)
        continue;
      if (global_options.report_times)
        fnotice(stderr, "# %s %.2f %.2f\n", commands[c].prog, u, s);
      if (FILE *f = cmdline.report_times_to_file) {
        fprintf(f, "%g %g", u, s);
        fputc(' ', f);
        write_time_word(f, commands[c].prog);
        for (size_t w = commands[c].first_word + 1; argv[w]; ++w) {
          fputc(' ', f);
          write_time_word(f, argv[w]);
        }
        fputc('\n', f);
        fflush(f);
      }
    }
  }
  return result;
}
