// Driver entry and run phases: the fixed order of the run, the input checks,
// the per-input compilation loop, the link phase and the exit status.
#include "vexel/vexel.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

driver_run_state driver_state;
const char *progname = "vexel";

compiler_driver::compiler_driver(bool can_finalize, bool debug)
    : can_finalize_(can_finalize), debug_(debug) {}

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

void compiler_driver::expand_at_files_phase(int *, char ***) {
  // Argument files are expanded by the support library's expand_at_files
  // once it is linked in.
}

void compiler_driver::decode_command_line(int, const char **) {}

void compiler_driver::initialize_globals() {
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
}

void compiler_driver::build_multilib_specs() {}

void compiler_driver::prepare_specs() {}

void compiler_driver::export_driver_state(const char *) {}

void compiler_driver::report_unrecognized_options() {}

bool compiler_driver::completion_requested() {
  return driver_state.completion != nullptr;
}

int compiler_driver::handle_query_options() { return 1; }

int compiler_driver::check_input_files() {
  driver_run_state &s = driver_state;
  if (s.n_infiles == s.added_libraries)
    fatal_error(UNKNOWN_LOCATION, "no input files");
  if (int e = errors_seen())
    return e;
  s.outfiles = static_cast<const char **>(
      must_calloc(static_cast<size_t>(s.n_infiles), sizeof(const char *)));
  explicit_link_files =
      static_cast<char *>(must_calloc(static_cast<size_t>(s.n_infiles), 1));
  // The compiler table arrives with the specs; until then every input goes
  // to the linker unchanged.
  for (int i = 0; i < s.n_infiles; ++i) {
    explicit_link_files[i] = 1;
    s.infiles[i].incompiler = nullptr;
    s.infiles[i].compiled = false;
    s.infiles[i].preprocessed = false;
  }
  return 0;
}

void compiler_driver::do_spec_on_infiles() {}

void compiler_driver::maybe_run_linker(const char *) {}

void compiler_driver::finish_driver_run() {
  if (errors_seen())
    delete_failure_queue();
  delete_temp_files();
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

int compiler_driver::run(int argc, char **argv) {
  record_program_name(argv[0]);
  expand_at_files_phase(&argc, &argv);
  decode_command_line(argc, const_cast<const char **>(argv));
  initialize_globals();
  build_multilib_specs();
  prepare_specs();
  export_driver_state(argv[0]);
  report_unrecognized_options();
  if (completion_requested())
    return 0;
  if (handle_query_options() == 0)
    return 0;
  if (check_input_files() == 0) {
    do_spec_on_infiles();
    maybe_run_linker(argv[0]);
    finish_driver_run();
  }
  return compute_exit_status();
}
