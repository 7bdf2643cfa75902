// Command-line processing: the decoded options become the search prefixes,
// the inputs, the kept switches, the word lists for the phase programs and
// the driver flags that the later phases read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "vexel/diagnostic-core.h"

struct decoded_option;
struct diagnostic_state;
struct input_file_entry;
struct option_handler_set;
struct option_state;

// Driver flags set while the command line is processed.  The words for the
// phase programs, -E, -pipe, the save-temps kind, the system root and the
// dump names that the specs read live in spec_env.
struct cmdline_flags {
  // Language of the following inputs (-x), or null; the input count when
  // the last -x was seen.
  const char *spec_lang = nullptr;
  int last_language_n_infiles = -1;
  const char *output_file = nullptr;     // -o
  const char *use_ld = nullptr;          // ".bfd", ".gold" or ".mold"
  bool print_version = false;            // --version
  std::vector<const char *> user_specs_files;  // -specs=, in order
  bool save_temps_overrides_dumpdir = false;
  // -dumpdir, -dumpbase, -dumpbase-ext as given.
  const char *dumpdir = nullptr;
  const char *dumpbase = nullptr;
  const char *dumpbase_ext = nullptr;
  FILE *report_times_to_file = nullptr;  // -time=
  std::string offload_targets;           // ":"-separated
  const char *compare_debug_opt = nullptr;
  bool compare_debug_second = false;     // -fcompare-debug-second
  int verbose_only_count = 0;            // -### given this many times
  // The spec function getenv may meet unset variables without an error.
  bool undefined_env_allowed = false;
  // Relocation of the configured directories to the driver's location.
  char *(*relocate)(const char *program, const char *bin_dir,
                    const char *prefix) = nullptr;
};

extern cmdline_flags cmdline;

// Fills the driver state from the decoded options; the language hook may
// replace the array.  Returns the input array.
input_file_entry *process_command(unsigned *count, decoded_option **options,
                                  const char *argv0);

bool driver_handle_option(option_state *opts, option_state *opts_set,
                          const decoded_option *decoded, unsigned lang_mask,
                          int kind, location_t loc,
                          const option_handler_set *handlers,
                          diagnostic_state *dc, void (*target_override_hook)());

// Appends a switch: OPT is the option with its dash; the further words are
// stored, not copied.
void record_switch(const char *opt, size_t n_args, const char *const *args,
                   bool validated, bool known);
input_file_entry *add_input_file(const char *name, const char *language);
void append_linker_word(const char *text, size_t length);
void append_assembler_word(const char *text, size_t length);
void append_preprocessor_word(const char *text, size_t length);

bool keep_unknown_option(const decoded_option *decoded);
// The handlers the driver decodes with: its own, the common and the target
// handler, with the callbacks for unknown and wrong-language options.
void fill_driver_handler_set(option_handler_set *handlers);
void report_wrong_language_option(const decoded_option *decoded,
                                  unsigned lang_mask);
bool check_offload_targets(const char *name, size_t length);
