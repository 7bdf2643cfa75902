// The handler of language-independent options, the implications it
// applies, the parsers of option arguments with a small language of their
// own, and the optimisation-level defaults and option finishing of the
// compilers proper.
#pragma once

#include <cstdint>

#include "vexel/opts.h"
#include "vexel/vec.h"

// Option-state fields that no option row names.  Each option state (and
// its "set" twin) has one such record, made zeroed on first use.
struct option_extra_state {
  unsigned flag_sanitize;
  unsigned flag_sanitize_recover;
  unsigned flag_sanitize_trap;
  unsigned write_symbols;  // debug-format set
  int debug_info_level;
  int ctf_debug_info_level;
  const char *main_input_basename;
  bool flag_stack_usage_info;
  int maximum_field_alignment;
  int flag_stack_check;
  int zero_call_used_regs;
  unsigned dump_flags;
  bool flag_aux_info;
  bool lto_in_use;
  bool flag_shlib;
  bool pic_reconciled;
  int complex_method;
  int optimize_level;  // the -O level that apply_level_defaults settled
  bool dump_base_joined;
  vec<const char *> *excluded_files;
  vec<const char *> *excluded_functions;
  vec<const char *> *ignored_attributes;
};
option_extra_state *option_extras(const option_state *opts);
// Forgets the record of OPTS (freeing its lists); the next use starts zeroed.
void clear_option_extras(const option_state *opts);

// Letters of "-d" that set a dump flag.
enum dump_flag_bits : unsigned {
  DUMP_FLAG_A = 1,
  DUMP_FLAG_P_LOWER = 2,
  DUMP_FLAG_X = 4,
  DUMP_FLAG_A_LOWER = 8,
  DUMP_FLAG_P = 16
};

// Debug formats.
enum debug_format_bits : unsigned {
  NO_DEBUG = 0,
  DWARF2_DEBUG = 2,
  VMS_DEBUG = 4,
  CTF_DEBUG = 8,
  BTF_DEBUG = 16
};

// Help requests of "--help=", in command-line order, for later printing.
extern vec<const char *> *help_option_arguments;
// "-fcanon-prefix-map".
extern bool flag_canon_prefix_map;

// Help output of "--help" and "--target-help" in a compiler proper; the
// driver prints its own help and leaves this unset.
typedef void (*print_specific_help_fn)(unsigned include, unsigned exclude,
                                       unsigned any, option_state *opts,
                                       unsigned lang_mask);
extern print_specific_help_fn print_specific_help_hook;

// Handlers.
bool common_handle_option(option_state *opts, option_state *opts_set,
                          const decoded_option *decoded, unsigned lang_mask,
                          int kind, location_t loc,
                          const option_handler_set *handlers,
                          diagnostic_state *dc,
                          void (*target_override_hook)());
bool common_handle_option_auto(option_state *opts, option_state *opts_set,
                               const decoded_option *decoded,
                               unsigned lang_mask, int kind, location_t loc,
                               const option_handler_set *handlers,
                               diagnostic_state *dc);
void enable_profile_optimizations(option_state *opts, option_state *opts_set,
                                  int value);

// Sanitizers.
struct sanitizer_option_row {
  const char *name;
  unsigned flag;
  size_t length;
  bool can_recover;
  bool can_trap;
};
extern const sanitizer_option_row sanitizer_opts[];
unsigned parse_sanitizer_list(const char *text, location_t loc, size_t row,
                              unsigned bits, int value, bool complain);
void report_conflicting_sanitizer_options(option_state *opts, location_t loc,
                                          unsigned left, unsigned right);
const char *sanitizer_name_of(const option_state *opts, unsigned bits);
unsigned parse_sanitizer_attribute_list(const char *text);

// Debug formats and levels.
void set_debug_level(unsigned format, const char *arg, option_state *opts,
                     option_state *opts_set, location_t loc);
int debug_set_to_format(unsigned bits);
int debug_set_count(unsigned bits);
const char *debug_set_names(unsigned bits);
bool btf_debuginfo_p();
bool btf_with_core_debuginfo_p();
bool ctf_debuginfo_p();
bool btf_or_ctf_debuginfo_p();
bool dwarf_debuginfo_p(const option_state *opts);

// Other argument languages.
int parse_zero_call_used_regs(const char *text);
bool parse_alignment_values(const char *text, const char *name,
                            vec<int> **values, bool complain,
                            location_t loc);
void check_alignment_argument(location_t loc, const char *text,
                              const char *name, int *flag,
                              const char **string);
void parse_patchable_entry_argument(const char *text, bool complain,
                                    uint64_t *count, uint64_t *start);
void add_comma_separated_to_vector(vec<const char *> **vector,
                                   const char *text);
void parse_struct_debug_option(option_state *opts, location_t loc,
                               const char *text);
// "-femit-struct-debug-detailed" levels by usage (dfn, dir, ind) and class
// (ordinary, generic).
extern int struct_debug_levels[3][2];

// Optimisation-level defaults and finishing.
void apply_level_defaults(option_state *opts, option_state *opts_set,
                          const decoded_option *options, unsigned count,
                          location_t loc, unsigned lang_mask,
                          const option_handler_set *handlers,
                          diagnostic_state *dc);
void maybe_default_option(option_state *opts, option_state *opts_set,
                          size_t row, const char *arg, int value,
                          int level_kind, int level, int size, bool fast,
                          bool debug, unsigned lang_mask,
                          const option_handler_set *handlers, location_t loc,
                          diagnostic_state *dc);
// Checks and completes the state once the command line is read.
void complete_option_state(option_state *opts, option_state *opts_set,
                           location_t loc);
void finish_reorder_partition(option_state *opts, option_state *opts_set,
                              location_t loc);
bool fast_math_flags_enabled(const option_state *opts);
// The option's name for a diagnostic and its documentation address; the
// caller frees both.
char *option_name_for_diagnostic(diagnostic_state *dc, int row,
                                 int first_kind, int final_kind);
char *option_url_for(diagnostic_state *dc, int row);
// The switches recorded in the output, and the producer text.  The caller
// frees both.
char *build_command_line_text(const decoded_option *options, unsigned count);
char *build_producer_text(const char *language, const decoded_option *options,
                          unsigned count);
