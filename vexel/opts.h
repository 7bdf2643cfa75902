// Option decoding, dispatch and storing, and the option state functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexel/diagnostic-core.h"
#include "vexel/options.h"

struct diagnostic_state;

// Error bits of a decoded option.
#define ERR_DISABLED 1
#define ERR_MISSING_ARG 2
#define ERR_WRONG_LANG 4
#define ERR_UINT_ARG 8
#define ERR_INT_RANGE_ARG 16
#define ERR_ENUM_ARG 32
#define ERR_NEGATIVE 64
#define ERR_ENUM_SET_ARG 128

// Diagnostic kinds passed to dispatch.
#define OPTION_KIND_UNSPECIFIED 0
#define OPTION_KIND_ERROR 4
#define OPTION_KIND_WARNING 6

struct decoded_option {
  unsigned option_index;
  const char *warn_message;
  const char *arg;
  const char *as_written;
  const char *canonical[4];
  int canonical_count;
  int64_t value;
  int64_t mask;
  int errors;
};

struct deferred_option {
  unsigned option_index;
  const char *arg;
  int value;
};

// Growable vector of deferred options; the address of the vector is the
// deferred rows' variable.
struct deferred_option_vector {
  deferred_option *items;
  unsigned length;
  unsigned capacity;
};

struct option_handler_set;

typedef bool (*option_handler_fn)(option_state *opts, option_state *opts_set,
                                  const decoded_option *decoded,
                                  unsigned lang_mask, int kind,
                                  location_t loc,
                                  const option_handler_set *handlers,
                                  diagnostic_state *dc,
                                  void (*target_override_hook)());

struct option_handler_set {
  bool (*unrecognized_callback)(const decoded_option *decoded);
  void (*wrong_language_callback)(const decoded_option *decoded,
                                  unsigned lang_mask);
  void (*target_override_hook)();
  unsigned handler_count;
  struct {
    option_handler_fn handler;
    unsigned mask;
  } handlers[3];
};

// Option obstack: every string that decoding builds lives here until exit.
void init_option_obstack();
bool option_obstack_begun();
char *option_obstack_alloc(size_t size);
const char *option_concat(const char *first, ...);

// Option state.  The driver's own state and its "set" twin live for the
// whole run.
extern option_state global_options;
extern option_state global_options_set;
void init_options_struct(option_state *opts, option_state *opts_set);
void *option_variable_address(size_t row, option_state *opts);
const void *option_variable_address(size_t row, const option_state *opts);
int option_state_value(size_t row, unsigned lang_mask,
                       const option_state *opts);
struct option_value_bytes_result {
  const void *data;
  size_t size;
};
bool option_value_bytes(const option_state *opts, size_t row,
                        option_value_bytes_result *out);

// Lookup and decoding.

// Other spellings of options: "no-" forms and long "--" forms, tried in
// order when a word names no row directly.
struct option_prefix_row {
  const char *prefix;
  const char *second_prefix;  // null: one-word form
  const char *replacement;
  bool needs_more;
  bool negated;
};
#define OPTION_PREFIX_MAP_ROWS 18
extern const option_prefix_row option_prefix_map[OPTION_PREFIX_MAP_ROWS];

bool option_ok_for_language(const option_descriptor &row, unsigned lang_mask);
size_t find_option(const char *text, unsigned lang_mask);
unsigned decode_cmdline_option(const char *const *argv, unsigned lang_mask,
                               decoded_option *out);
void decode_option_vector(unsigned argc, const char **argv, unsigned lang_mask,
                          decoded_option **options, unsigned *count);
uint64_t parse_integral_argument(const char *text, int *error, bool byte_size);
int enum_argument_to_value(const option_enum_value *values, const char *text,
                           size_t length, int64_t *value, unsigned lang_mask);
bool enum_value_to_argument(const option_enum_value *values,
                            const char **text, int value, unsigned lang_mask);
bool opt_enum_arg_to_value(size_t row, const char *text, int *value,
                           unsigned lang_mask);
void generate_canonical_option(size_t row, const char *arg, int64_t value,
                               decoded_option *out);
void generate_option(size_t row, const char *arg, int64_t value,
                     unsigned lang_mask, decoded_option *out);
void make_input_file_option(const char *text, decoded_option *out);

// Dispatch and storing.
void read_cmdline_option(option_state *opts, option_state *opts_set,
                         const decoded_option *decoded, location_t loc,
                         unsigned lang_mask,
                         const option_handler_set *handlers,
                         diagnostic_state *dc);
bool report_decoding_error(location_t loc, size_t row, const char *as_written,
                           const char *arg, int errors, unsigned lang_mask);
bool dispatch_option(option_state *opts, option_state *opts_set,
                     const decoded_option *decoded, unsigned lang_mask,
                     int kind, location_t loc,
                     const option_handler_set *handlers, bool generated,
                     diagnostic_state *dc);
void store_option_value(option_state *opts, option_state *opts_set,
                        size_t row, int64_t value, const char *arg, int kind,
                        location_t loc, diagnostic_state *dc, int64_t mask);
bool handle_implied_option(option_state *opts, option_state *opts_set,
                           size_t row, const char *arg, int64_t value,
                           unsigned lang_mask, int kind, location_t loc,
                           const option_handler_set *handlers, bool generated,
                           diagnostic_state *dc);
void control_warning_option(size_t row, int kind, const char *arg, bool imply,
                            location_t loc, unsigned lang_mask,
                            const option_handler_set *handlers,
                            option_state *opts, option_state *opts_set,
                            diagnostic_state *dc);
// Whether the "set" twin records an explicit setting of the row's variable.
bool option_explicitly_set(size_t row, const option_state *opts_set);
// Joins the candidates with single blanks into *list_text (the caller frees
// it) and returns the closest one, or null.
const char *candidates_list_and_hint(const char *arg, char **list_text,
                                     const char *const *candidates,
                                     size_t count);

// Reads every decoded option after the program name, except input files,
// through read_cmdline_option with the handler set, in order.
void read_decoded_options(const decoded_option *options, unsigned count,
                          unsigned lang_mask,
                          const option_handler_set *handlers,
                          diagnostic_state *dc);

// Implications generated from the option definitions: in the compilers of
// lang_mask, option turns on implied unless implied was given explicitly,
// with the decoded value (value_when_on -1) or with value_when_on when the
// decoded value is not 0.
struct option_implication {
  unsigned lang_mask;
  unsigned short option;
  unsigned short implied;
  int value_when_on;
};
extern const option_implication option_implications[];
extern const unsigned option_implication_count;
bool apply_option_implications(unsigned lang_bit, option_state *opts,
                               option_state *opts_set, size_t row,
                               int64_t value, unsigned lang_mask, int kind,
                               location_t loc,
                               const option_handler_set *handlers,
                               diagnostic_state *dc);
// The per-language implied-option handlers, in language order.  The driver
// itself never runs them.
typedef bool (*language_auto_handler)(option_state *opts,
                                      option_state *opts_set, size_t row,
                                      int64_t value, unsigned lang_mask,
                                      int kind, location_t loc,
                                      const option_handler_set *handlers,
                                      diagnostic_state *dc);
extern const language_auto_handler language_handle_option_auto[LANG_COUNT];

// Target hooks.
struct target_option_optimization_row {
  int level;
  int option;  // row index, or -1 at the end
  const char *arg;
  int value;
};
struct target_option_hooks {
  option_handler_fn handle_option;
  void (*init_struct)(option_state *opts);
  const target_option_optimization_row *optimization_table;
  int default_target_flags;
  int (*except_unwind_info)(const option_state *opts);
  bool (*supports_split_stack)(bool report, const option_state *opts);
  const char **(*get_valid_option_values)(int option, const char *prefix);
  const char *(*compute_multilib)(const void *switches, int n_switches,
                                  const char *multilib_dir,
                                  const char *multilib_defaults,
                                  const char *multilib_select,
                                  const char *multilib_matches,
                                  const char *multilib_exclusions,
                                  const char *multilib_reuse);
  bool unwind_tables_default;
  bool have_named_sections;
  bool always_strip_dotdot;
};
extern const target_option_hooks targetm_common;

int arm_unwind_info_kind(const option_state *opts);
bool target_handle_option(option_state *opts, option_state *opts_set,
                          const decoded_option *decoded, unsigned lang_mask,
                          int kind, location_t loc,
                          const option_handler_set *handlers,
                          diagnostic_state *dc,
                          void (*target_override_hook)());

// Language hooks of the driver.
void adjust_language_arguments(decoded_option **options, unsigned *count,
                               int *added_libraries);
int language_pre_link_hook();
