// The compiler driver: its entry, run phases and the run state that the
// phases share.  Each phase's inside lives with the module that owns it.
#pragma once

#include <cstddef>

#include "vexel/opt-suggestions.h"

struct compiler_entry;
struct decoded_option;

// One input of the run.  Linker words such as -l and -Wl, are inputs with the
// language "*".
struct input_file_entry {
  const char *name;
  const char *language;  // null when none was given
  const compiler_entry *incompiler;
  bool compiled;
  bool preprocessed;
};

// Driver run state shared between the phases.
struct driver_run_state {
  input_file_entry *infiles = nullptr;
  int n_infiles = 0;
  int n_infiles_alloc = 0;
  // One text per input (plus the language hook's extra outputs); a set entry
  // counts as a linker input.
  const char **outfiles = nullptr;
  int added_libraries = 0;
  bool combine_inputs = false;
  const compiler_entry *input_file_compiler = nullptr;
  int input_file_number = 0;
  bool compile_only = false;     // -c, -S or -E present
  bool have_o = false;           // -o given
  int print_help_level = 0;      // 0 none, 1 --target-help, 2 --help=
  bool print_help_list = false;  // --help
  const char *completion = nullptr;
  int execution_count = 0;
  int greatest_status = 1;       // greatest phase exit status
  int signal_count = 0;          // phases killed by a broken pipe
  bool pass_exit_codes = false;  // -pass-exit-codes
  bool at_file_supplied = false; // argument files were expanded
};

extern driver_run_state driver_state;

// The driver object: one instance on main's stack for the whole run.
class compiler_driver {
public:
  compiler_driver(bool can_finalize, bool debug);
  ~compiler_driver();
  compiler_driver(const compiler_driver &) = delete;
  compiler_driver &operator=(const compiler_driver &) = delete;

  int run(int argc, char **argv);
  // The installed program starts its compiler ahead where the command line
  // shows a compile (see vexel-ahead.h); drivers run inside other programs
  // do not.
  void allow_compiler_ahead() { compiler_ahead_allowed_ = true; }
  void name_document_after_first_input();

  // Phases, in the order run() calls them.
  void record_program_name(const char *argv0);
  void expand_at_files_phase(int *argc, char ***argv);
  void decode_command_line(int argc, const char **argv);
  void initialize_globals();
  void build_multilib_specs();
  void prepare_specs();
  void export_driver_state(const char *argv0);
  void report_unrecognized_options();
  bool completion_requested();
  int handle_query_options();
  int check_input_files();
  void do_spec_on_infiles();
  void maybe_run_linker(const char *argv0);
  void finish_driver_run();
  int compute_exit_status();

  // Link-only flags: one byte per input with no compiler row.
  char *explicit_link_files = nullptr;
  decoded_option *decoded_options = nullptr;
  unsigned int decoded_options_count = 0;
  // Spelling hints for unrecognized options and the --completion= answer.
  option_suggester option_suggestions;

private:
  bool can_finalize_;
  bool debug_;
  bool compiler_ahead_allowed_ = false;
};

// Program name used in every message (the zeroth argument after its last
// slash).
extern const char *progname;

// Status rules of the run's end, on the shared run state.
int compute_exit_status_for(const driver_run_state &state, bool errors_seen);

// Temporary-file queues and fatal signals.
void record_temp_file(const char *name, bool always_delete, bool fail_delete);
void clear_failure_queue();
void delete_failure_queue();
void delete_temp_files();
int remove_regular_file(const char *name);
void remove_temporary_files();
void on_fatal_signal(int signum);
