// The diagnostic context: all reporting state, the kinds of diagnostics and
// the reporting routine that every reporter of diagnostic-core.h ends in.
#pragma once

#include "libvexelpre/diagnostic-services.h"
#include "libvexelpre/line-map.h"
#include "vexel/diagnostic-core.h"
#include "libvexelpre/charset.h"
#include "vexel/input.h"
#include "vexel/pretty-print.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

enum diagnostic_kind {
  DK_UNSPECIFIED = 0,
  DK_IGNORED = 1,
  DK_FATAL = 2,
  DK_ICE = 3,
  DK_ERROR = 4,
  DK_SORRY = 5,
  DK_WARNING = 6,
  DK_ANACHRONISM = 7,
  DK_NOTE = 8,
  DK_DEBUG = 9,
  DK_PATH = 10,
  DK_PEDWARN = 11,
  DK_PERMERROR = 12,
  DK_WERROR = 13,
  DK_ICE_NOBT = 14,
  DK_LAST_DIAGNOSTIC_KIND = 15,
  DK_POP = 16  // marks a pop entry of the classification history
};

#define DIAGNOSTIC_KIND_COUNT 15

enum diagnostic_output_format {
  DIAGNOSTICS_OUTPUT_FORMAT_TEXT = 0,
  DIAGNOSTICS_OUTPUT_FORMAT_JSON_STDERR = 1,
  DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE = 2,
  DIAGNOSTICS_OUTPUT_FORMAT_SARIF_STDERR = 3,
  DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE = 4
};

// The format chosen by -fdiagnostics-format=; 0 at start.
extern int diagnostic_current_output_format;

struct classification_change {
  location_t location;
  int option;
  diagnostic_kind kind;
};

// A rule that a diagnostic is about; each operation gives a new string
// (freed by the caller) or null.
class diagnostic_rule {
public:
  virtual ~diagnostic_rule() {}
  virtual char *description() const = 0;
  virtual char *url() const = 0;
};

// A rule with a fixed description and URL (either may be null).
class plain_diagnostic_rule : public diagnostic_rule {
public:
  plain_diagnostic_rule(const char *description, const char *url)
      : description_(description), url_(url) {}
  char *description() const override;
  char *url() const override;

private:
  const char *description_;
  const char *url_;
};

// Tags attached to a diagnostic: a CWE id (0 for none) and rules (not
// owned).
struct diagnostic_tags {
  int cwe = 0;
  const diagnostic_rule *const *rules = nullptr;
  unsigned rule_count = 0;
};

// Locations along the inlining stack of a diagnostic.
struct inlining_info {
  static const unsigned inline_count = 8;
  location_t inline_locations[inline_count];
  location_t *heap_locations = nullptr;
  unsigned count = 0;
  unsigned heap_alloc = 0;
  const void *abstract_origin = nullptr;
  bool all_in_system_headers = false;

  void add(location_t loc);
  location_t at(unsigned i) const;
  void release();
};

// One diagnostic being reported.
struct diagnostic_record {
  message_args message;
  annotated_location *location;
  const diagnostic_tags *tags;
  void *client_data;
  diagnostic_kind kind;
  int option_index;
  inlining_info inlining;
};

struct diagnostic_state;
struct file_cache;
class diagnostic_client_hooks;
class edit_state;
struct ordinary_line_map;

typedef void (*diagnostic_starter_fn)(diagnostic_state *, diagnostic_record *);
typedef void (*diagnostic_start_span_fn)(diagnostic_state *,
                                         expanded_location);
typedef void (*diagnostic_finalizer_fn)(diagnostic_state *,
                                        diagnostic_record *, diagnostic_kind);
typedef void (*diagnostic_context_fn)(diagnostic_state *);

// All state of diagnostic reporting; one instance.
struct diagnostic_state {
  text_printer *printer;
  file_cache *file_cache_;
  int diagnostic_count[DIAGNOSTIC_KIND_COUNT];
  bool warning_as_error_requested;
  int n_opts;
  diagnostic_kind *classify_diagnostic;
  classification_change *classification_history;
  int n_classification_history;
  int *push_list;
  int n_push;
  bool show_caret;
  int caret_max_width;
  char caret_chars[3];
  bool show_cwe;
  bool show_rules;
  int path_format;
  bool show_path_depths;
  bool show_option_requested;
  bool abort_on_error;
  bool show_column;
  bool pedantic_errors;
  bool permissive;
  int permissive_option;
  bool fatal_errors;
  bool inhibit_warnings;
  bool warn_in_system_headers;
  int max_errors;
  diagnostic_starter_fn begin_diagnostic;
  diagnostic_start_span_fn start_span;
  diagnostic_finalizer_fn end_diagnostic;
  void (*internal_error_hook)(diagnostic_state *, const char *, va_list *);
  int (*option_enabled)(int option_index, unsigned lang_mask,
                        void *option_state);
  void *option_state;
  char *(*option_name)(diagnostic_state *, int option_index,
                       diagnostic_kind original, diagnostic_kind final);
  char *(*get_option_url)(diagnostic_state *, int option_index);
  void (*print_path)(diagnostic_state *, const diagnostic_path *);
  void *(*make_json_for_path)(diagnostic_state *, const diagnostic_path *);
  void *client_data;
  location_t last_location;
  const ordinary_line_map *last_module;
  int lock;
  unsigned lang_mask;
  bool inhibit_notes;
  bool colorize_source;
  bool show_labels;
  bool show_line_numbers;
  int min_margin_width;
  bool show_ruler;
  bool report_bug;
  int extra_output_kind;
  int column_unit;
  int column_origin;
  int tabstop;
  int escape_format;
  // Collects the fix-its of reported diagnostics; owned, may be null.
  edit_state *edit_context;
  int diagnostic_group_nesting_depth;
  int diagnostic_group_emission_count;
  diagnostic_context_fn begin_group;
  diagnostic_context_fn end_group;
  diagnostic_context_fn final_callback;
  void (*set_locations)(diagnostic_state *, diagnostic_record *);
  diagnostic_context_fn ice_handler;
  void *includes_seen;
  diagnostic_client_hooks *client_data_hooks;  // owned; may be null
};

extern diagnostic_state *global_diagnostic_state;
// Location of reporters that take none; 0 in the driver.
extern location_t reporter_location;

enum { DIAGNOSTICS_COLUMN_UNIT_DISPLAY = 0, DIAGNOSTICS_COLUMN_UNIT_BYTE = 1 };

void diagnostic_state_init(diagnostic_state *context, int n_opts);
void diagnostic_setup_colors(diagnostic_state *context, int rule);
void diagnostic_url_format_init(diagnostic_state *context, int rule);
void diagnostic_set_caret_width_limit(diagnostic_state *context, int value);
int terminal_column_count();
void diagnostic_state_finish(diagnostic_state *context);
void diagnostic_group_begin(diagnostic_state *context);
void diagnostic_group_end(diagnostic_state *context);
// For machine-readable formats: no path printer, no CWE, rule or option
// tags and no colour in the text that the documents hold.
void diagnostic_plain_message_text(diagnostic_state *context);
void diagnostic_output_format_init(diagnostic_state *context,
                                   const char *base_file_name, int format);
void fnotice(FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Kinds.
const char *diagnostic_kind_prefix_text(int kind);
const char *kind_color_name_of(int kind);

// Classification of option-controlled diagnostics.
diagnostic_kind diagnostic_classify_option(diagnostic_state *context,
                                           int option_index,
                                           diagnostic_kind new_kind,
                                           location_t where);
void diagnostic_push_classification(diagnostic_state *context);
void diagnostic_pop_classification(diagnostic_state *context,
                                   location_t where);
bool diagnostic_is_enabled(diagnostic_state *context,
                           diagnostic_record *record);
bool warning_enabled_at_location(location_t loc, int option_index);

// The reporting routine and its parts.
void diagnostic_set_info(diagnostic_record *record, const char *gmsgid,
                         va_list *ap, annotated_location *location,
                         diagnostic_kind kind);
void diagnostic_set_info_translated(diagnostic_record *record,
                                    const char *msg, va_list *ap,
                                    annotated_location *location,
                                    diagnostic_kind kind);
bool diagnostic_report(diagnostic_state *context, diagnostic_record *record);
char *diagnostic_build_prefix(diagnostic_state *context,
                              const diagnostic_record *record);
char *diagnostic_location_text(diagnostic_state *context,
                               expanded_location xloc);
int diagnostic_column_number(diagnostic_state *context,
                             expanded_location xloc);
char *file_name_prefix_text(diagnostic_state *context, const char *file);
void diagnostic_action_after_output(diagnostic_state *context,
                                    diagnostic_kind kind);
void check_error_limit(diagnostic_state *context, bool flush);

void default_begin_diagnostic(diagnostic_state *, diagnostic_record *);
void default_end_diagnostic(diagnostic_state *, diagnostic_record *,
                            diagnostic_kind);
void default_start_span(diagnostic_state *, expanded_location);
void default_final_callback(diagnostic_state *);


// The include chain in front of a diagnostic.
void diagnostic_report_include_stack(diagnostic_state *context,
                                     location_t where);
bool diagnostic_include_seen(diagnostic_state *context,
                             const ordinary_line_map *map);

// Source quoting after a diagnostic.
void diagnostic_quote_source(diagnostic_state *context,
                             annotated_location *location,
                             diagnostic_kind kind);
bool add_range_if_in_spans(annotated_location *location, location_t where,
                           bool restrict_to_spans, const range_label *label);

// Machine-readable fix-it lines.
void print_parseable_fixits(text_printer *pp, annotated_location *location,
                            int column_unit, int tabstop);
void print_escaped_string(text_printer *pp, const char *text);
int num_digits(int value);

// Internal errors.
const char *trim_source_path(const char *path);

// The stack trace of an internal error: a frame callback (data points to
// the count of printed frames; non-zero stops the walk) and an error
// callback of the symbolizer.
int print_backtrace_frame(void *data, uintptr_t pc, const char *filename,
                          int lineno, const char *function);
void print_backtrace_error(void *data, const char *msg, int errnum);

// Prints a note directly, keeping the printer's prefix; nothing is counted.
void append_note_at_location(diagnostic_state *context, location_t loc,
                             const char *gmsgid, ...);
