// Runs one command list through the driver's command runner, the way the
// spec engine hands it over, so that the runner can be tried without the
// rest of the driver.
//
//   exec_harness [-B DIR] [-v] [-###] [-wrapper TEXT] [-time] [-time=FILE]
//                [-pass-exit-codes] [--help] -- WORD...
//
// Programs are looked up in DIR (as with -B); "|" words join commands
// into a pipeline.  Ends with the driver's exit status.
#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/opts.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-exec.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  progname = "vexel";
  must_alloc_set_program_name(progname);
  init_option_obstack();
  init_options_struct(&global_options, &global_options_set);
  diagnostic_state_init(global_diagnostic_state, 0);

  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    const char *a = argv[i];
    if (strcmp(a, "-B") == 0 && i + 1 < argc)
      insert_prefix(&exec_prefixes, (std::string(argv[++i]) + "/").c_str(),
                    nullptr, 0, 0, false);
    else if (strcmp(a, "-v") == 0)
      verbose_flag = true;
    else if (strcmp(a, "-###") == 0) {
      verbose_flag = true;
      ++cmdline.verbose_only_count;
    } else if (strcmp(a, "-wrapper") == 0 && i + 1 < argc)
      global_options.wrapper_string = argv[++i];
    else if (strcmp(a, "-time") == 0)
      global_options.report_times = 1;
    else if (strncmp(a, "-time=", 6) == 0)
      cmdline.report_times_to_file = fopen(a + 6, "a");
    else if (strcmp(a, "-pass-exit-codes") == 0)
      driver_state.pass_exit_codes = true;
    else if (strcmp(a, "--help") == 0)
      driver_state.print_help_list = true;
    else {
      fprintf(stderr, "exec_harness: unknown option %s\n", a);
      return 99;
    }
  }
  for (++i; i < argc; ++i)
    spec_argv.push_back(argv[i]);

  if (execute() < 0)
    count_error();
  if (cmdline.report_times_to_file)
    fclose(cmdline.report_times_to_file);
  return compute_exit_status_for(driver_state, errors_seen() != 0);
}
