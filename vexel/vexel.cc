// Driver entry and run phases: the fixed order of the run, the input checks,
// the per-input compilation loop, the link phase and the exit status.
#include "vexel/vexel.h"

#include "support/argv.h"
#include "support/must-alloc.h"
#include "support/paths.h"
#include "vexel/diagnostic-core.h"
#include "vexel/opts.h"
#include "vexel/opts-handlers.h"
#include "vexel/switches.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel-ahead.h"
#include "vexel/vexel-specargs.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-env.h"
#include "vexel/vexel-outputs.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-specfile.h"
#include "vexel/vexel-multilib.h"
#include "vexel/vexel-selfspec.h"
#include "vexel/vexel-specfn.h"
#include "vexel/vexel-compare-debug.h"
#include "vexel/vexel-jobserver.h"
#include "vexel/diagnostic.h"
#include "vexel/diagnostic-format-json.h"
#include "vexel/diagnostic-format-sarif.h"
#include "vexel/intl.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

driver_run_state driver_state;
const char *progname = "vexel";

compiler_driver::compiler_driver(bool can_finalize, bool debug)
    : can_finalize_(can_finalize), debug_(debug) {
  env.init(can_finalize, debug);
}

compiler_driver::~compiler_driver() {
  free(explicit_link_files);
  free(decoded_options);
}

void compiler_driver::record_program_name(const char *argv0) {
  const char *p = argv0 ? argv0 : "vexel";
  const char *slash = strrchr(p, '/');
  progname = slash ? slash + 1 : p;
  must_alloc_set_program_name(progname);
}

void compiler_driver::expand_at_files_phase(int *argc, char ***argv) {
  // The vector is replaced exactly when an argument file was read; that
  // later lets the specs pass long argument lists through response files.
  // The new vector belongs to the driver and lives for the whole run (the
  // decoded options point into its strings).
  static char **expanded_vector;
  char **before = *argv;
  expand_at_files(argc, argv);
  if (*argv != before) {
    driver_state.at_file_supplied = true;
    expanded_vector = *argv;
  }
  (void)expanded_vector;
}

void compiler_driver::decode_command_line(int argc, const char **argv) {
  init_option_obstack();
  init_options_struct(&global_options, &global_options_set);
  decode_option_vector(static_cast<unsigned>(argc), argv, FLAG_DRIVER,
                       &decoded_options, &decoded_options_count);
}

void compiler_driver::initialize_globals() {
  // The driver is single-threaded: its streams need no internal locks.
  set_standard_streams_unlocked();
  localization_init();
  // Colours and hyperlinks are decided from the terminal and environment.
  diagnostic_state_init(global_diagnostic_state, 0);
  diagnostic_setup_colors(global_diagnostic_state, -1);
  diagnostic_url_format_init(global_diagnostic_state, -1);

  if (atexit(remove_temporary_files) != 0)
    fatal_error(UNKNOWN_LOCATION, "atexit failed");

  // A signal that the parent left ignored stays ignored.
  const int fatal_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
  for (int sig : fatal_signals) {
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(sig, &ignore, &previous);
    if (previous.sa_handler != SIG_IGN) {
      struct sigaction handler = {};
      handler.sa_handler = on_fatal_signal;
      sigemptyset(&handler.sa_mask);
      sigaction(sig, &handler, nullptr);
    }
  }
  signal(SIGCHLD, SIG_DFL);

  raise_stack_limit(driver_stack_limit);

  // Finished command lists run as child processes; their intermediate
  // files are new, exclusively created temporary files.
  install_command_runner();
}

void compiler_driver::build_multilib_specs() { ::build_multilib_specs(); }

// What the spec functions and the self specs need of the command-line
// processing: its handlers, its switch recorder, the environment manager
// and the search lists.
static void connect_spec_functions() {
  install_spec_functions();
  specfn_env.dump_base_ext = dumps.dumpbase_ext;
  specfn_env.allow_undefined_env = cmdline.undefined_env_allowed;
  specfn_env.compare_debug_opt = cmdline.compare_debug_opt;
  specfn_env.read_env = [](const char *name) { return env.getenv(name); };
  specfn_env.sanitize_flags = [] {
    return option_extras(&global_options)->flag_sanitize;
  };
  specfn_env.sanitize_trap_flags = [] {
    return option_extras(&global_options)->flag_sanitize_trap;
  };
  specfn_env.debug_info_level = [] {
    return option_extras(&global_options)->debug_info_level;
  };
  specfn_env.find_startfile = [](const char *name) {
    return search_prefixes_for_file(&startfile_prefixes, name, R_OK, true);
  };
  specfn_env.find_include = [](const char *name) {
    return search_prefixes_for_file(&include_prefixes, name, R_OK, false);
  };

  static option_handler_set handlers;
  fill_driver_handler_set(&handlers);
  selfspec_env.handlers = &handlers;
  selfspec_env.record_switch = [](const char *text, int n_words,
                                  const char *const *words, bool validated,
                                  bool known) {
    record_switch(text, static_cast<size_t>(n_words), words, validated, known);
  };
}

void compiler_driver::prepare_specs() {
  process_command(&decoded_options_count, &decoded_options,
                  decoded_options[0].arg);
  connect_spec_functions();

  copy_builtin_compiler_table();
  machine_suffix = "armv7-sorvik-linux-musleabihf/13.3.0/";
  just_machine_suffix = "armv7-sorvik-linux-musleabihf/";
  // An installed "specs" file replaces the built-in specs.
  char *main_specs = find_main_specs_file();
  if (main_specs && strcmp(main_specs, "specs") != 0)
    read_spec_file(main_specs, true, false);
  else if (!specs)
    load_builtin_specs();
  free(main_specs);
  std::string machine_specs =
      std::string("/usr/lib/vexel/") + just_machine_suffix + "specs";
  if (access(machine_specs.c_str(), R_OK) == 0)
    read_spec_file(machine_specs.c_str(), true, false);

  // The configured target defaults, then the built-in rewrites.
  apply_option_default_specs();
  apply_driver_self_specs();

  add_spec_prefixes();

  for (const char *name : cmdline.user_specs_files) {
    char *found =
        search_prefixes_for_file(&startfile_prefixes, name, R_OK, true);
    read_spec_file(found ? found : name, false, true);
    free(found);
  }

  // Spec files may bring self specs of their own.
  for (spec_entry *e = specs; e; e = e->next)
    if (e->name_length == 9 && strcmp(e->name, "self_spec") == 0)
      apply_self_spec(*e->holder);

  prepare_compare_debug_switches();

  extend_exec_prefix_with_machine_suffix();

  // Every switch that some spec names counts as recognized.
  validate_all_switches();

  select_multilib_directory();
}

bool compiler_driver::completion_requested() {
  return driver_state.completion != nullptr;
}

static bool is_linker_language(const char *language) {
  return language && language[0] == '*';
}

int compiler_driver::check_input_files() {
  driver_run_state &s = driver_state;
  if (s.n_infiles == s.added_libraries)
    fatal_error(UNKNOWN_LOCATION, "no input files");
  if (int e = errors_seen())
    return e;
  // One slot more than there are inputs: the link step's input number is
  // the input count, and a %w or %V in a link spec writes that slot.
  s.outfiles = static_cast<const char **>(must_calloc(
      static_cast<size_t>(s.n_infiles) + 1, sizeof(const char *)));
  explicit_link_files =
      static_cast<char *>(must_calloc(static_cast<size_t>(s.n_infiles), 1));
  // One compiler run may take every input of a combinable language.
  s.combine_inputs = s.have_o || global_options.flag_wpa;

  int n = 0;
  for (int i = 0; i < s.n_infiles; ++i) {
    input_file_entry &in = s.infiles[i];
    const compiler_entry *row =
        find_compiler_for_input(in.name, strlen(in.name), in.language);
    if (row) {
      if (!row->combinable)
        s.combine_inputs = false;
      if (n > 0 && row != s.input_file_compiler && in.language &&
          !is_linker_language(in.language)) {
        in.incompiler = row;
      } else {
        s.input_file_compiler = row;
        in.incompiler = row;
        ++n;
      }
    } else {
      if (!(n > 0 && s.input_file_compiler && in.language &&
            !is_linker_language(in.language)))
        explicit_link_files[i] = 1;
      in.incompiler = nullptr;
    }
    in.compiled = false;
    in.preprocessed = false;
  }

  if (s.combine_inputs)
    return 0;
  if (s.compile_only && s.have_o && n > 1)
    fatal_error(UNKNOWN_LOCATION,
                "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> with "
                "multiple files");
  return 0;
}

static void remove_failure_files_and_count_error() {
  delete_failure_queue();
  count_error();
  clear_failure_queue();
}

void compiler_driver::do_spec_on_infiles() {
  driver_run_state &s = driver_state;
  for (int i = 0; i < s.n_infiles; ++i) {
    input_file_entry &in = s.infiles[i];
    s.input_file_number = i;
    set_current_input(in.name);
    if (in.compiled)
      continue;
    s.outfiles[i] = in.name;
    // The row found by check_input_files: looking it up again would report
    // an unknown language a second time.
    s.input_file_compiler = in.incompiler;

    const compiler_entry *row = in.incompiler;
    if (!row) {
      explicit_link_files[i] = 1;
      clear_failure_queue();
      continue;
    }
    if (row->spec[0] == '#') {
      error_at_location(UNKNOWN_LOCATION,
                        "%s: %s compiler not installed on this system",
                        in.name, row->spec + 1);
      remove_failure_files_and_count_error();
      continue;
    }
    const bool compare_debug = spec_env.compare_debug != 0;
    if (compare_debug)
      forget_compare_debug_dump_names();
    int value = expand_spec(row->spec, nullptr);
    if (value == 0)
      value = run_accumulated_command();
    in.compiled = true;
    if (compare_debug) {
      if (value < 0)
        forget_compare_debug_dump_names();
      else
        value = compare_debug_second_compilation(row->spec);
    }
    if (value < 0)
      remove_failure_files_and_count_error();
    else
      clear_failure_queue();
  }

  // The link spec sees the first input that was compiled or has a language.
  for (int i = 0; i < s.n_infiles; ++i) {
    input_file_entry &in = s.infiles[i];
    if (in.incompiler || (in.language && !is_linker_language(in.language))) {
      set_current_input(in.name);
      break;
    }
  }

  if (!errors_seen())
    s.input_file_number = s.n_infiles;
}

void compiler_driver::maybe_run_linker(const char *argv0) {
  driver_run_state &s = driver_state;
  int linker_inputs = 0;
  for (int i = 0; i < s.n_infiles; ++i)
    if (explicit_link_files[i] || (s.outfiles[i] && *s.outfiles[i]))
      ++linker_inputs;

  // The link step has no input of its own: %b there is a spec fault.
  adjust_dump_names_for_link();

  if (linker_inputs && !errors_seen() && s.print_help_level < 2) {
    int executions = s.execution_count;
    sanitize_makeflags();
    if (!s.compile_only)
      prepare_link_programs(argv0);
    export_link_search_paths();
    if (s.print_help_level == 1) {
      fputs("\nLinker options\n==============\n\n", stdout);
      fputs("Use \"-Wl,OPTION\" to pass \"OPTION\" to the linker.\n\n",
            stdout);
      fflush(stdout);
    }
    int value = expand_spec(link_command_spec, nullptr);
    if (value == 0)
      value = run_accumulated_command();
    if (value < 0)
      set_error_count(1);
    if (s.execution_count != executions)
      return;
  }

  if (errors_seen())
    return;
  for (int i = 0; i < s.n_infiles; ++i) {
    const input_file_entry &in = s.infiles[i];
    if (!explicit_link_files[i] || is_linker_language(in.language))
      continue;
    const char *name = s.outfiles[i] ? s.outfiles[i] : in.name;
    warning_at_location(UNKNOWN_LOCATION, 0,
                        "%s: linker input file unused because linking not "
                        "done",
                        name);
    if (access(name, F_OK) < 0)
      error_at_location(UNKNOWN_LOCATION,
                        "%s: linker input file not found: %m", name);
  }
}

void compiler_driver::finish_driver_run() {
  if (errors_seen())
    delete_failure_queue();
  delete_temp_files();
  // With -v, --help went on to the compilations; the address comes last.
  if (driver_state.print_help_list) {
    printf("%s", _("\nFor bug reporting instructions, please see:\n"));
    printf("%s\n", VEXEL_BUG_REPORT_URL);
  }
}

int compute_exit_status_for(const driver_run_state &state, bool errors) {
  if (state.signal_count)
    return 2;
  if (!errors)
    return 0;
  if (state.pass_exit_codes)
    return state.greatest_status > 1 ? state.greatest_status : 1;
  return 1;
}

int compiler_driver::compute_exit_status() {
  return compute_exit_status_for(driver_state, errors_seen() != 0);
}

// Without -dumpbase the driver's document file is named after the first
// input, as the compile of that input names its own, so that the driver's
// messages join that document instead of a hidden ".vexel.json" or
// ".sarif" in the working directory.
void compiler_driver::name_document_after_first_input() {
  int format = diagnostic_current_output_format;
  if (cmdline.dumpbase || (format != DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE &&
                           format != DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE))
    return;
  for (int i = 0; i < driver_state.n_infiles; ++i) {
    const char *name = driver_state.infiles[i].name;
    // Linker words (-lm, -Wl, options) are no input a compile names.
    if (name[0] == '-' && name[1] != '\0')
      continue;
    const char *slash = strrchr(name, '/');
    const char *base = slash ? slash + 1 : name;
    if (format == DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE)
      json_output_set_base_name(base);
    else
      sarif_output_set_base_name(base);
    return;
  }
}

int compiler_driver::run(int argc, char **argv) {
  record_program_name(argv[0]);
  expand_at_files_phase(&argc, &argv);
  if (compiler_ahead_allowed_)
    start_compiler_ahead(argc, argv);
  decode_command_line(argc, const_cast<const char **>(argv));
  initialize_globals();
  build_multilib_specs();
  prepare_specs();
  export_driver_state(argv[0]);
  report_unrecognized_options();
  // The context is finished at every normal end too, so that the final
  // callback (the "warnings being treated as errors" line) runs.
  int status;
  if (completion_requested()) {
    option_suggestions.print_completions(driver_state.completion);
    status = 0;
  }
  else if (handle_query_options() == 0)
    status = 0;
  else {
    name_document_after_first_input();
    if (check_input_files() == 0) {
      // A compile with our -dumpbase writes its document file under our
      // name; our messages are added to it rather than written over it.
      if (diagnostic_current_output_format ==
          DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE)
        json_output_watch_document(nullptr);
      else if (diagnostic_current_output_format ==
               DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE)
        sarif_output_watch_document(nullptr);
      do_spec_on_infiles();
      maybe_run_linker(argv[0]);
      finish_driver_run();
    }
    status = compute_exit_status();
  }
  // Once a program of the compile ran, a document file of the driver's
  // own is written only when the driver had something to say or several
  // programs wrote to it in turn; an empty one of ours would replace the
  // compiler's results (the format's final callback decides).
  diagnostic_state *dc = global_diagnostic_state;
  diagnostic_state_finish(dc);
  return status;
}
