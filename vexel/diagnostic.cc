// The diagnostic context and the reporting routine.
#include "vexel/diagnostic.h"
#include "vexel/diagnostic-client-data-hooks.h"
#include "vexel/diagnostic-path.h"
#include "vexel/edit-context.h"

#include "support/backtrace.h"
#include "support/demangle.h"
#include "support/must-alloc.h"
#include "vexel/diagnostic-color.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic-format-json.h"
#include "vexel/diagnostic-format-sarif.h"
#include "vexel/hash-table.h"
#include "vexel/intl.h"
#include "vexel/vexel.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>


#define DIAG_SOURCE "vexel/diagnostic"
#define diag_check_failed(function) \
  internal_check_failed(DIAG_SOURCE, __LINE__, function)

static diagnostic_state global_diagnostic_state_storage;
// A null printer in this storage marks a context that is not set up, or already finished;
// ready_context and internal_check_failed test for it.
diagnostic_state *global_diagnostic_state = &global_diagnostic_state_storage;
// The location used by the reporters that take none, such as error_at_input_location and
// internal_error.
location_t reporter_location = UNKNOWN_LOCATION;
// Kept outside the context because fnotice gets no context and must still know whether standard
// error carries a document.
int diagnostic_current_output_format = DIAGNOSTICS_OUTPUT_FORMAT_TEXT;

// Kinds: prefix texts and colour names, indexed by diagnostic_kind.
static const char *const kind_prefix_texts[] = {
    "",
    "",
    N_("fatal error: "),
    N_("internal compiler error: "),
    N_("error: "),
    N_("sorry, unimplemented: "),
    N_("warning: "),
    N_("anachronism: "),
    N_("note: "),
    N_("debug: "),
    N_("path: "),
    N_("pedwarn: "),
    N_("permerror: "),
    N_("error: "),
    N_("internal compiler error: "),
    "must-not-happen",
};

// Has the same index as the prefix table. A null entry means that no colour sequences are written
// for the kind.
static const char *const kind_color_names[] = {
    nullptr, nullptr, "error", "error",   "error", "error",
    "warning", "warning", "note", "note", "path",  nullptr,
    nullptr, nullptr,   "error",
};

const char *diagnostic_kind_prefix_text(int kind) {
  if (kind < 0 || kind >= DIAGNOSTIC_KIND_COUNT)
    diag_check_failed("diagnostic_build_prefix");
  // The table holds untranslated text marked for extraction, so the translation happens here, at
  // each use.
  return _(kind_prefix_texts[kind]);
}

const char *kind_color_name_of(int kind) {
  // Unlike the prefix lookup, an index out of range is not an error here: callers treat null as
  // "no colour".
  if (kind < 0 || kind >= DIAGNOSTIC_KIND_COUNT)
    return nullptr;
  return kind_color_names[kind];
}

// Inlining locations.

void inlining_info::add(location_t loc) {
  // See at() for the matching split: both must use the same boundary.
  if (count < inline_count) {
    inline_locations[count++] = loc;
    return;
  }
  unsigned index = count - inline_count;
  if (index >= heap_alloc) {
    // The heap part grows to 8 entries and then doubles: 8, 16, 32. The realloc also serves the
    // first allocation, when heap_locations is null.
    heap_alloc = heap_alloc ? heap_alloc * 2 : 8;
    heap_locations = static_cast<location_t *>(
        must_realloc(heap_locations, heap_alloc * sizeof(location_t)));
  }
  heap_locations[index] = loc;
  ++count;
}

// The index is not checked; it must be below count. With inline_count locations held inside, index
// inline_count is entry 0 of the heap part.
location_t inlining_info::at(unsigned i) const {
  return i < inline_count ? inline_locations[i]
                          : heap_locations[i - inline_count];
}

// Leaves an empty list that can be filled again. Whoever runs diagnostic_is_enabled on a record
// has to call this afterwards, since that call adds the locations.
void inlining_info::release() {
  free(heap_locations);
  heap_locations = nullptr;
  heap_alloc = 0;
  count = 0;
}

// Include directives already described, keyed by the location value
// (locations 0 and 1, the table's empty and deleted marks, never occur).
struct location_hash_descriptor {
  typedef location_t value_type;
  typedef location_t compare_type;
  // An entry is its own key, so the table's marks are stored in the location value itself.
  static uintptr_t key_word(const value_type &e) { return e; }
  static void set_key_word(value_type &e, uintptr_t w) {
    e = (location_t)w;
  }
  static compare_type key_of(const value_type &e) { return e; }
  static hashval_t hash(compare_type k) { return (hashval_t)k; }
  static bool equal(const value_type &e, compare_type k) { return e == k; }
};
typedef hash_table<location_hash_descriptor> location_set;

// Context life cycle.

int terminal_column_count() {
  if (const char *s = getenv("COLUMNS")) {
    // Text that is not a number gives 0 from atoi and so falls through to the terminal query, as a
    // negative number does.
    int n = atoi(s);
    if (n > 0)
      return n;
  }
  struct winsize w;
  // The query goes to standard input, so it can fail even when the output stream is a terminal,
  // for example when input is piped.
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
    return w.ws_col;
  return INT_MAX;
}

// A value of 0 asks for the terminal's width; other values are widths in columns. One column is
// held back: 80 becomes a limit of 79.
void diagnostic_set_caret_width_limit(diagnostic_state *context, int value) {
  if (value == 0) {
    // Reads the stream of the printer's buffer, so the printer must exist before this is called.
    if (isatty(fileno(context->printer->buffer->stream)))
      value = terminal_column_count();
    else
      value = INT_MAX;
    // INT_MAX must stay exact, because it is the mark for an unlimited width.
    if (value != INT_MAX)
      value -= 1;
  } else {
    value -= 1;
  }
  // A width of 1 becomes 0 after the subtraction, and negative widths stay negative; both end up
  // as unlimited.
  if (value <= 0)
    value = INT_MAX;
  context->caret_max_width = value;
}

// Gives the context its defaults. It frees what some of the old pointers refer to, so the storage
// must be zeroed, as static storage is, or come from an earlier set-up.
void diagnostic_state_init(diagnostic_state *context, int n_opts) {
  // A context set up before (by a report that came first) is replaced.
  delete context->printer;
  free(context->classify_diagnostic);
  context->printer = new text_printer(0);
  // The prefix is written once per message and not repeated on continuation lines.
  context->printer->rule = PREFIX_ONCE;
  delete context->file_cache_;
  context->file_cache_ = nullptr;
  delete static_cast<location_set *>(context->includes_seen);
  memset(context->diagnostic_count, 0, sizeof context->diagnostic_count);
  context->warning_as_error_requested = false;
  context->n_opts = n_opts;
  // At least one entry is allocated, so a context without options still has a valid table. Reads
  // are bounded by n_opts, not by the size of the allocation.
  context->classify_diagnostic = static_cast<diagnostic_kind *>(
      must_calloc(n_opts > 0 ? n_opts : 1, sizeof(diagnostic_kind)));
  context->classification_history = nullptr;
  context->n_classification_history = 0;
  context->push_list = nullptr;
  context->n_push = 0;
  context->show_caret = false;
  // Has to follow the creation of the printer: with a line_cutoff of 0 the width is taken from the
  // printer's stream.
  diagnostic_set_caret_width_limit(context, context->printer->line_cutoff);
  for (char &c : context->caret_chars)
    c = '^';
  context->show_cwe = false;
  context->show_rules = false;
  context->path_format = 0;
  context->show_path_depths = false;
  context->show_option_requested = false;
  context->abort_on_error = false;
  context->show_column = false;
  context->pedantic_errors = false;
  context->permissive = false;
  context->permissive_option = 0;
  context->fatal_errors = false;
  context->inhibit_warnings = false;
  context->warn_in_system_headers = false;
  context->max_errors = 0;
  context->begin_diagnostic = default_begin_diagnostic;
  context->start_span = default_start_span;
  context->end_diagnostic = default_end_diagnostic;
  context->internal_error_hook = nullptr;
  context->option_enabled = nullptr;
  context->option_state = nullptr;
  context->option_name = nullptr;
  context->get_option_url = nullptr;
  context->print_path = nullptr;
  context->make_json_for_path = nullptr;
  context->client_data = nullptr;
  context->last_location = UNKNOWN_LOCATION;
  context->last_module = nullptr;
  context->lock = 0;
  context->lang_mask = 0;
  context->inhibit_notes = false;
  context->colorize_source = false;
  context->show_labels = false;
  context->show_line_numbers = false;
  context->min_margin_width = 0;
  context->show_ruler = false;
  context->report_bug = false;
  context->extra_output_kind = 0;
  // The value selects the column unit of the extra fix-it lines in diagnostic_report: "fixits-v1"
  // counts bytes, "fixits-v2" counts display columns. Other values leave the extra output off.
  if (const char *v = getenv("VEXEL_EXTRA_DIAGNOSTIC_OUTPUT")) {
    if (!strcmp(v, "fixits-v1"))
      context->extra_output_kind = 1;
    else if (!strcmp(v, "fixits-v2"))
      context->extra_output_kind = 2;
  }
  context->column_unit = DIAGNOSTICS_COLUMN_UNIT_DISPLAY;
  context->column_origin = 1;
  context->tabstop = 8;
  context->escape_format = 0;
  context->edit_context = nullptr;
  context->diagnostic_group_nesting_depth = 0;
  context->diagnostic_group_emission_count = 0;
  context->begin_group = nullptr;
  context->end_group = nullptr;
  context->final_callback = default_final_callback;
  context->set_locations = nullptr;
  context->ice_handler = nullptr;
  // The set was deleted above; clearing the pointer makes diagnostic_include_seen create a new one
  // on demand.
  context->includes_seen = nullptr;
  context->client_data_hooks = nullptr;
}

// A negative rule means that none was given and selects automatic detection. The printer must
// exist.
void diagnostic_setup_colors(diagnostic_state *context, int rule) {
  if (rule < 0)
    rule = COLOR_AUTO;
  context->printer->show_color = colorize_init(rule);
}

void diagnostic_url_format_init(diagnostic_state *context, int rule) {
  if (rule < 0)
    rule = COLOR_AUTO;
  context->printer->url_format = determine_url_format(rule);
}

// Ends the run for this context. The exits on fatal errors and on the error limit call this too,
// so that pending output is completed before the process ends.
void diagnostic_state_finish(diagnostic_state *context) {
  // Runs before anything is released, because the callback still prints through the printer.
  if (context->final_callback)
    context->final_callback(context);
  diagnostic_file_cache_fini(context);
  delete static_cast<location_set *>(context->includes_seen);
  context->includes_seen = nullptr;
  delete context->edit_context;
  context->edit_context = nullptr;
  delete context->client_data_hooks;
  context->client_data_hooks = nullptr;
  free(context->classify_diagnostic);
  context->classify_diagnostic = nullptr;
  delete context->printer;
  // The null pointer is what tells ready_context to build a new context if a report comes later.
  context->printer = nullptr;
}

// Reporters may run before the driver's start-up (a module tested on its
// own) or after the context was finished at the end of the run; they then
// get a fresh context instead of a null printer.
static diagnostic_state *ready_context() {
  diagnostic_state *context = global_diagnostic_state;
  // With 0 options no per-option kind is looked up, so a record keeps the kind it came with unless
  // the history changes it. Setting up again also resets the counters.
  if (!context->printer)
    diagnostic_state_init(context, 0);
  return context;
}

// Calls nest and must be paired with diagnostic_group_end. The begin_group callback is not called
// here but by diagnostic_report, once a diagnostic is really printed.
void diagnostic_group_begin(diagnostic_state *context) {
  ++context->diagnostic_group_nesting_depth;
}

void diagnostic_group_end(diagnostic_state *context) {
  // Inner ends only lower the depth. The outermost one closes the group, and end_group runs only
  // if something was emitted, which keeps it paired with begin_group.
  if (--context->diagnostic_group_nesting_depth == 0) {
    if (context->diagnostic_group_emission_count > 0 && context->end_group)
      context->end_group(context);
    context->diagnostic_group_emission_count = 0;
  }
}

// Strips a message down to its location, kind and text: paths, tags and colour are switched off
// until someone sets them again.
void diagnostic_plain_message_text(diagnostic_state *context) {
  context->print_path = nullptr;
  context->show_cwe = false;
  context->show_rules = false;
  context->show_option_requested = false;
  context->printer->show_color = false;
}

void diagnostic_output_format_init(diagnostic_state *context,
                                   const char *base_file_name, int format) {
  if (format < 0 || format > DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE)
    diag_check_failed("diagnostic_output_format_init");
  // Set before the format's own set-up runs, so that notices on standard error already follow the
  // new format.
  diagnostic_current_output_format = format;
  switch (format) {
  case DIAGNOSTICS_OUTPUT_FORMAT_TEXT:
    break;
  case DIAGNOSTICS_OUTPUT_FORMAT_JSON_STDERR:
    json_output_init_stderr(context);
    break;
  case DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE:
    json_output_init_file(context, base_file_name);
    break;
  case DIAGNOSTICS_OUTPUT_FORMAT_SARIF_STDERR:
    sarif_output_init_stderr(context);
    break;
  case DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE:
    sarif_output_init_file(context, base_file_name);
    break;
  }
}

// Prints a translated notice outside the diagnostic machinery. Text meant for standard error is
// dropped when a JSON or SARIF document goes there, since loose lines would break the document.
void fnotice(FILE *stream, const char *format, ...) {
  if (stream == stderr) {
    switch (diagnostic_current_output_format) {
    case DIAGNOSTICS_OUTPUT_FORMAT_TEXT:
    // The document goes to a file here, so standard error is free for plain text.
    case DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE:
    case DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE:
      break;
    case DIAGNOSTICS_OUTPUT_FORMAT_JSON_STDERR:
    case DIAGNOSTICS_OUTPUT_FORMAT_SARIF_STDERR:
      return;
    default:
      diag_check_failed("fnotice");
    }
  }
  va_list ap;
  va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vfprintf(stream, _(format), ap);
#pragma GCC diagnostic pop
  va_end(ap);
}

// Classification and the enabled test.

diagnostic_kind diagnostic_classify_option(diagnostic_state *context,
                                           int option_index,
                                           diagnostic_kind new_kind,
                                           location_t where) {
  if (option_index < 0 || option_index >= context->n_opts ||
      new_kind >= DK_LAST_DIAGNOSTIC_KIND)
    return DK_UNSPECIFIED;
  diagnostic_kind old_kind = context->classify_diagnostic[option_index];
  if (where == UNKNOWN_LOCATION) {
    context->classify_diagnostic[option_index] = new_kind;
    return old_kind;
  }
  if (old_kind == DK_UNSPECIFIED) {
    // Fix the option's command-line state before the first pragma.
    if (context->option_enabled &&
        !context->option_enabled(option_index, context->lang_mask,
                                 context->option_state))
      old_kind = DK_IGNORED;
    else
      old_kind = context->warning_as_error_requested ? DK_ERROR : DK_WARNING;
    context->classify_diagnostic[option_index] = old_kind;
  }
  for (int i = context->n_classification_history - 1; i >= 0; --i)
    if (context->classification_history[i].option == option_index) {
      old_kind = context->classification_history[i].kind;
      break;
    }
  int n = context->n_classification_history++;
  context->classification_history = static_cast<classification_change *>(
      must_realloc(context->classification_history,
                   (n + 1) * sizeof(classification_change)));
  // Changes must be added in source order, because history_kind searches from the newest entry and
  // stops at the first match.
  context->classification_history[n] = {where, option_index, new_kind};
  return old_kind;
}

// Remembers only the length of the history, which is enough to find the state again: entries are
// added, not removed.
void diagnostic_push_classification(diagnostic_state *context) {
  int n = context->n_push++;
  context->push_list = static_cast<int *>(
      must_realloc(context->push_list, (n + 1) * sizeof(int)));
  context->push_list[n] = context->n_classification_history;
}

// Adds a DK_POP entry instead of cutting the history, because locations between the push and the
// pop still need the changes made there.
void diagnostic_pop_classification(diagnostic_state *context,
                                   location_t where) {
  // A pop without a push jumps to 0, which skips the whole history and brings back the
  // command-line state.
  int jump_to = 0;
  if (context->n_push)
    jump_to = context->push_list[--context->n_push];
  int n = context->n_classification_history++;
  context->classification_history = static_cast<classification_change *>(
      must_realloc(context->classification_history,
                   (n + 1) * sizeof(classification_change)));
  // For a pop the option field holds a history index, not an option.
  context->classification_history[n] = {where, jump_to, DK_POP};
}

// The kind the history gives the record at LOC; DK_UNSPECIFIED when none.
static diagnostic_kind history_kind(diagnostic_state *context,
                                    const diagnostic_record *record,
                                    location_t loc) {
  for (int i = context->n_classification_history - 1; i >= 0; --i) {
    const classification_change &c = context->classification_history[i];
    // A change placed after the location has no effect on it, so the search moves on to older
    // entries.
    if (linemap_compare_locations(line_table, c.location, loc) < 0)
      continue;
    if (c.kind == DK_POP) {
      // Jumps over the changes undone by the pop. If the push saw 2 entries, the pop holds 2; i
      // becomes 2, the loop lowers it to 1, and entries 2 and up are skipped.
      i = c.option;
      continue;
    }
    // An entry for option 0 applies to every option.
    if (c.option == 0 || c.option == record->option_index)
      return c.kind;
  }
  return DK_UNSPECIFIED;
}

// Decides whether the record is shown and may change its kind on the way. It also fills
// record->inlining, which the caller must release, whatever the result.
bool diagnostic_is_enabled(diagnostic_state *context,
                           diagnostic_record *record) {
  // The hook can supply a whole chain of inlining locations; without it the record's first
  // location is the only one.
  if (context->set_locations) {
    context->set_locations(context, record);
  } else {
    location_t loc = record->location->range_location(0);
    record->inlining.add(loc);
    record->inlining.all_in_system_headers =
        linemap_in_system_header(line_table, loc);
  }

  int opt = record->option_index;
  // A record without an option cannot be switched off. Permissive errors pass as well, so neither
  // the table nor the history can change the kind chosen for them.
  if (opt == 0 || opt == context->permissive_option)
    return true;
  if (context->option_enabled &&
      !context->option_enabled(opt, context->lang_mask, context->option_state))
    return false;
  // Applies only if the entire inlining chain lies in system headers; one location in user code
  // keeps the record alive.
  if (record->inlining.all_in_system_headers &&
      !context->warn_in_system_headers) {
    record->kind = DK_IGNORED;
    return false;
  }
  // The first location with a matching change decides, so an earlier place in the chain takes
  // precedence over a later one.
  for (unsigned i = 0; i < record->inlining.count; ++i) {
    diagnostic_kind kind = history_kind(context, record, record->inlining.at(i));
    if (kind != DK_UNSPECIFIED) {
      record->kind = kind;
      return kind != DK_IGNORED;
    }
  }
  if (opt < context->n_opts &&
      context->classify_diagnostic[opt] != DK_UNSPECIFIED)
    record->kind = context->classify_diagnostic[opt];
  return record->kind != DK_IGNORED;
}

// Tells a caller in advance whether a warning would be shown, so that costly analysis can be
// skipped. It builds a throw-away record and repeats the early tests of diagnostic_report.
bool warning_enabled_at_location(location_t loc, int option_index) {
  diagnostic_state *context = ready_context();
  if (context->inhibit_warnings)
    return false;
  if (linemap_in_system_header(line_table, loc) &&
      !context->warn_in_system_headers)
    return false;
  annotated_location location(line_table, loc);
  diagnostic_record record;
  // The message is not formatted, so an empty text and null arguments are enough.
  diagnostic_set_info_translated(&record, "", nullptr, &location, DK_WARNING);
  record.option_index = option_index;
  bool enabled = diagnostic_is_enabled(context, &record);
  record.inlining.release();
  return enabled;
}

// The include chain.

bool diagnostic_include_seen(diagnostic_state *context,
                             const ordinary_line_map *map) {
  // The main file was not included from anywhere.
  if (!linemap_has_includer(map))
    return true;
  const ordinary_line_map *tested = map;
  // A map made by a rename is judged by the map it was entered from, since that one can show
  // whether a module is involved.
  if (map->reason == LC_RENAME)
    tested = linemap_includer_map(line_table, map);
  // Modules bypass the set, so their chain is not suppressed by an earlier description.
  if (tested && tested->reason == LC_MODULE)
    return false;
  if (!context->includes_seen)
    context->includes_seen = new location_set(13);
  location_set *seen = static_cast<location_set *>(context->includes_seen);
  location_t *slot = seen->find_slot(map->included_from, HASH_INSERT);
  // With HASH_INSERT the lookup returns either the matching entry or a free slot that holds one of
  // the table's marks. Comparing the value tells the two apart.
  if (*slot == map->included_from)
    return true;
  *slot = map->included_from;
  return false;
}

// The phrases come in pairs: the even index opens the chain and the odd one continues it. Index 0
// has no text because a chain does not open with it: the first step starts with need_include set.
static const char *const include_phrases[8] = {
    nullptr,
    N_("                 from"),
    N_("In file included from"),
    N_("        included from"),
    N_("In module"),
    N_("of module"),
    N_("In module imported at"),
    N_("imported at"),
};

// Prints the "In file included from" lines that lead to a location, unless the same chain was just
// described. The prefix of the diagnostic itself is set afterwards, by default_begin_diagnostic.
void diagnostic_report_include_stack(diagnostic_state *context,
                                     location_t where) {
  text_printer *pp = context->printer;
  // Finishes a line left open by earlier output, even if no chain follows.
  if (pp->needs_newline) {
    pp_put_newline(pp);
    pp->needs_newline = false;
  }
  // Reserved locations belong to no file, so they have no map to look up.
  if (where < RESERVED_LOCATION_COUNT || !line_table)
    return;
  const ordinary_line_map *map = nullptr;
  linemap_resolve_location(line_table, where, LRK_MACRO_DEFINITION_LOCATION,
                           &map);
  if (!map || map == context->last_module)
    return;
  // Remembered before the set is asked, so the next diagnostic in the same map returns at once.
  context->last_module = map;
  if (diagnostic_include_seen(context, map))
    return;

  bool first = true, need_include = true;
  bool was_module = map->reason == LC_MODULE;
  // Walks outward one includer at a time, printing where each map was entered, until it reaches a
  // map that nobody included.
  do {
    location_t from = map->included_from;
    map = linemap_includer_map(line_table, map);
    if (!map)
      break;
    bool is_module = map->reason == LC_MODULE;
    location_t delta = from - map->start_location;
    int line = (int)(map->to_line + (delta >> map->column_and_range_bits));
    int column = (int)((delta & ((1u << map->column_and_range_bits) - 1)) >>
                       map->range_bits);
    char line_text[32] = "";
    if (line != 0) {
      int shown = -1;
      // Only the innermost include point gets a column, and only if columns are shown; the others
      // print just the line.
      if (first && context->show_column) {
        expanded_location xloc = {map->to_file, line, column, nullptr, false};
        shown = diagnostic_column_number(context, xloc);
      }
      if (shown >= 0)
        snprintf(line_text, sizeof line_text, ":%d:%d", line, shown);
      else
        snprintf(line_text, sizeof line_text, ":%d", line);
    }
    // For a plain header the first step gives 2, "In file included from", and the next gives 0 +
    // 1, the padded "from". A step out of a module gives 6 or 7.
    int index = (was_module ? 6 : is_module ? 4 : need_include ? 2 : 0) +
                (first ? 0 : 1);
    // A module's import point continues on the same line; other steps start a new one.
    const char *separator = first ? "" : was_module ? ", " : ",\n";
    pp_printf_unwrapped(pp, "%s%s %r%s%s%R", separator,
                        _(include_phrases[index]), "locus", map->to_file,
                        line_text);
    first = false;
    // Must read was_module before the next line overwrites it. After a module step the following
    // line needs the full "included from" again, not the short "from".
    need_include = was_module;
    was_module = is_module;
  } while (linemap_has_includer(map));
  pp_printf_unwrapped(pp, ":");
  pp_put_newline(pp);
}

// Parseable fix-it lines.

int num_digits(int value) {
  if (value < 0)
    diag_check_failed("num_digits");
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Writes the text in double quotes so that a tool can read it back: quotes, backslashes, tabs and
// newlines are escaped, and bytes outside printable ASCII become three octal digits.
void print_escaped_string(text_printer *pp, const char *text) {
  if (!pp || !text)
    diag_check_failed("print_escaped_string");
  pp_put_char(pp, '"');
  // Read as unsigned char, so that bytes from 0x80 up are not negative in the range test and the
  // shifts.
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
    unsigned char c = *p;
    switch (c) {
    case '"':
      pp_put_string(pp, "\\\"");
      break;
    case '\\':
      pp_put_string(pp, "\\\\");
      break;
    case '\t':
      pp_put_string(pp, "\\t");
      break;
    case '\n':
      pp_put_string(pp, "\\n");
      break;
    default:
      if (c >= 0x20 && c <= 0x7E) {
        pp_put_char(pp, c);
      } else {
        char buf[8];
        // One octal digit for the top two bits and one for each group of three below. Byte 0xE9 is
        // 3, 5 and 1, written as \351. Multi-byte characters are escaped byte by byte.
        snprintf(buf, sizeof buf, "\\%o%o%o", (c >> 6) & 3, (c >> 3) & 7,
                 c & 7);
        pp_put_string(pp, buf);
      }
    }
  }
  pp_put_char(pp, '"');
}

// Gives the column in the requested unit, or -1 when the location has none. Display columns depend
// on the tab stop, byte columns do not.
static int fixit_column(expanded_location xloc, int column_unit,
                        int tabstop) {
  if (xloc.column <= 0)
    return -1;
  switch (column_unit) {
  case DIAGNOSTICS_COLUMN_UNIT_BYTE:
    return xloc.column;
  case DIAGNOSTICS_COLUMN_UNIT_DISPLAY: {
    display_column_policy policy(tabstop);
    return location_display_column(xloc, policy);
  }
  default:
    internal_check_failed(DIAG_SOURCE, __LINE__, "convert_column_unit");
  }
}

// Writes one line per fix-it in a fixed form, such as fix-it:"a.c":{3:5-3:8}:"name", with the
// range before the replacement text. diagnostic_report calls it after the normal output.
void print_parseable_fixits(text_printer *pp, annotated_location *location,
                            int column_unit, int tabstop) {
  if (!pp || !location)
    diag_check_failed("print_parseable_fixits");
  // The lines must start with "fix-it:" to be recognised, so the message prefix is taken off for
  // the loop and put back at the end.
  char *saved_prefix = pp_release_prefix(pp);
  for (unsigned i = 0; i < location->fixit_count(); ++i) {
    const fixit_hint *hint = location->fixit_at(i);
    expanded_location start = expand_location(hint->start);
    expanded_location next = expand_location(hint->next);
    pp_put_string(pp, "fix-it:");
    print_escaped_string(pp, start.file ? start.file : "");
    char range[64];
    snprintf(range, sizeof range, ":{%i:%i-%i:%i}:", start.line,
             fixit_column(start, column_unit, tabstop), next.line,
             fixit_column(next, column_unit, tabstop));
    pp_put_string(pp, range);
    print_escaped_string(pp, hint->text);
    pp_put_newline(pp);
  }
  pp->prefix = saved_prefix;
}

// Prefix and location text.

char *diagnostic_location_text(diagnostic_state *context,
                               expanded_location xloc) {
  bool colour = context->printer->show_color;
  const char *locus_start = color_start_sequence(colour, "locus");
  const char *locus_stop = color_stop_sequence(colour);
  const char *file = xloc.file ? xloc.file : progname;
  // A 32-byte buffer holds ":line:column" for any two ints.
  char line_part[32] = "";
  // Line numbers are the line maps' unsigned ones: #line and line markers
  // may name lines past INT_MAX.
  if (strcmp(file, builtin_file_name()) != 0 && xloc.line != 0) {
    int column = context->show_column ? diagnostic_column_number(context, xloc)
                                      : -1;
    // A column of -1 means unknown or not wanted and leaves just the line.
    if (column >= 0)
      snprintf(line_part, sizeof line_part, ":%u:%d", (unsigned)xloc.line,
               column);
    else
      snprintf(line_part, sizeof line_part, ":%u", (unsigned)xloc.line);
  }
  return must_asprintf("%s%s%s:%s", locus_start, file, line_part, locus_stop);
}

// Returns the column to print, or -1 when there is none, which callers take as a sign to leave it
// out.
int diagnostic_column_number(diagnostic_state *context,
                             expanded_location xloc) {
  if (xloc.column <= 0)
    return -1;
  switch (context->column_unit) {
  case DIAGNOSTICS_COLUMN_UNIT_BYTE:
    return xloc.column;
  case DIAGNOSTICS_COLUMN_UNIT_DISPLAY: {
    display_column_policy policy(context->tabstop);
    int column = location_display_column(xloc, policy);
    if (column <= 0)
      return -1;
    // The computed column counts from 1 and is shifted to the requested origin: column 5 stays 5
    // with origin 1 and becomes 4 with origin 0.
    return column + context->column_origin - 1;
  }
  default:
    internal_check_failed(DIAG_SOURCE, __LINE__, "convert_column_unit");
  }
}

// Joins location and kind into text such as "a.c:3:7: error: ". The result is allocated; the
// callers here hand it to pp_replace_prefix.
char *diagnostic_build_prefix(diagnostic_state *context,
                              const diagnostic_record *record) {
  if (record->kind < 0 || record->kind >= DIAGNOSTIC_KIND_COUNT)
    diag_check_failed("diagnostic_build_prefix");
  bool colour = context->printer->show_color;
  const char *text = diagnostic_kind_prefix_text(record->kind);
  const char *colour_name = kind_color_name_of(record->kind);
  // Empty strings keep the format below valid for kinds without a colour.
  const char *start = "", *stop = "";
  if (colour_name) {
    start = color_start_sequence(colour, colour_name);
    stop = color_stop_sequence(colour);
  }
  char *location_text = diagnostic_location_text(
      context, record->location->expand_range(0));
  char *prefix = must_asprintf("%s %s%s%s", location_text, start, text, stop);
  free(location_text);
  return prefix;
}

// Builds a prefix of just the file name, for messages about a file as a whole. The caller owns the
// string.
char *file_name_prefix_text(diagnostic_state *context, const char *file) {
  bool colour = context->printer->show_color;
  return must_asprintf("%s%s:%s ", color_start_sequence(colour, "locus"), file,
                       color_stop_sequence(colour));
}

// Default callbacks.

void default_begin_diagnostic(diagnostic_state *context,
                              diagnostic_record *record) {
  // The include chain goes out before the new prefix is installed, so the chain's lines do not
  // carry it.
  diagnostic_report_include_stack(context, record->location->range_location(0));
  pp_replace_prefix(context->printer,
                    diagnostic_build_prefix(context, record));
}

void default_end_diagnostic(diagnostic_state *context,
                            diagnostic_record *record, diagnostic_kind) {
  text_printer *pp = context->printer;
  // Taken off so that the quoted source lines are not prefixed, and restored for what is printed
  // later.
  char *saved_prefix = pp_release_prefix(pp);
  pp_put_newline(pp);
  // The final kind: a warning made an error quotes in the error's colour.
  diagnostic_quote_source(context, record->location, record->kind);
  pp->prefix = saved_prefix;
  pp_flush_if_enabled(pp);
}

// Prints a location line above a quoted span of source; default_end_diagnostic is not involved, as
// the source quoting calls this through the context.
void default_start_span(diagnostic_state *context, expanded_location xloc) {
  char *text = diagnostic_location_text(context, xloc);
  pp_put_string(context->printer, text);
  free(text);
  pp_put_newline(context->printer);
}

// Explains at the end of a run why warnings led to failure. It says nothing if no warning was
// turned into an error.
void default_final_callback(diagnostic_state *context) {
  if (context->diagnostic_count[DK_WERROR] == 0)
    return;
  text_printer *pp = context->printer;
  if (context->warning_as_error_requested)
    pp_printf_unwrapped(pp, _("%s: all warnings being treated as errors"),
                        progname);
  else
    pp_printf_unwrapped(pp, _("%s: some warnings being treated as errors"),
                        progname);
  pp_newline_flush(pp);
}

// The stack trace of an internal error.

namespace {

// Frames at and below these belong to the program's start, not to the
// failure; the trace stops there.
const char *const backtrace_stop_names[] = {"main", "toplev::main",
                                            "execute_one_pass", "compile_file"};
// A limit on the printed trace, so that runaway recursion does not flood the output.
constexpr int kMaxBacktraceFrames = 20;

// Returns a pointer into the given path, not a copy; a path without a slash is returned whole.
const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// One trace line per frame with a name or a file; data counts the frames.
// Returns non-zero to stop the walk.
int print_backtrace_frame(void *data, uintptr_t pc, const char *filename,
                          int lineno, const char *function) {
  int *count = static_cast<int *>(data);
  if (filename == nullptr && function == nullptr)
    return 0;
  // The frames of the reporting itself come first; they say nothing.
  if (*count == 0 && filename != nullptr &&
      strcmp(base_name(filename), base_name(__FILE__)) == 0)
    return 0;
  // Non-zero ends the walk once the limit is reached, so deeper frames are not even looked up.
  if (*count >= kMaxBacktraceFrames)
    return 1;
  ++*count;
  char *demangled = nullptr;
  if (function != nullptr) {
    // The readable name is allocated. On failure the raw name is kept, and freeing the null
    // pointer later is harmless.
    demangled = demangle_to_string(function, 0x400B);
    if (demangled != nullptr)
      function = demangled;
    for (const char *stop : backtrace_stop_names) {
      size_t len = strlen(stop);
      // The name must end after the match or go on with a parameter list: "main" and "main(int,
      // char**)" stop the trace, "main_loop" does not.
      if (strncmp(function, stop, len) == 0 &&
          (function[len] == '\0' || function[len] == '(')) {
        free(demangled);
        return 1;
      }
    }
  }
  fprintf(stderr, "0x%lx %s\n\t%s:%d\n", static_cast<unsigned long>(pc),
          function ? function : "???", filename ? filename : "???", lineno);
  // Has to wait until after the print, because function may point into this string.
  free(demangled);
  return 0;
}

// A problem of the stack walk; missing debug information (a negative
// number) is not worth a line.
void print_backtrace_error(void *, const char *msg, int errnum) {
  // An errnum of 0 prints the message alone; a positive one adds the system's text for it.
  if (errnum < 0)
    return;
  fprintf(stderr, "%s%s%s\n", msg, errnum == 0 ? "" : ": ",
          errnum == 0 ? "" : strerror(errnum));
}

// Prints the trace of the caller's caller onward; returns the frames counted.
static int print_backtrace() {
  int frames = 0;
  trace_state *state =
      trace_state_create(nullptr, 0, print_backtrace_error, nullptr);
  // Without a trace state the walk is skipped and 0 frames are returned, which also leaves out the
  // request to include the trace.
  if (state != nullptr)
    trace_full(state, 2, print_backtrace_frame, print_backtrace_error,
               &frames);
  return frames;
}

// What a kind demands once it has been printed.

static void internal_error_action(diagnostic_state *context,
                                  diagnostic_kind kind) {
  if (context->ice_handler) {
    diagnostic_context_fn handler = context->ice_handler;
    // Cleared before the call, so that an internal error inside the handler does not start the
    // handler again.
    context->ice_handler = nullptr;
    handler(context);
  }
  int frames = kind == DK_ICE ? print_backtrace() : 0;
  // Comes after the trace, so the trace is visible even when the process aborts for a debugger or
  // a core dump.
  if (context->abort_on_error)
    abort();
  if (context->report_bug)
    fnotice(stderr,
            "Please submit a full bug report, with preprocessed source.\n");
  else
    fnotice(stderr, "Please submit a full bug report, with preprocessed "
                    "source (by using -freport-bug).\n");
  if (frames > 0)
    fnotice(stderr, "Please include the complete backtrace with any bug "
                    "report.\n");
  fnotice(stderr, "See %s for instructions.\n", VEXEL_BUG_REPORT_URL);
  exit(4);
}

// Takes the final kind, after promotion. Warnings and notes just continue, errors may end the run,
// and fatal and internal errors do end it.
void diagnostic_action_after_output(diagnostic_state *context,
                                    diagnostic_kind kind) {
  switch (kind) {
  case DK_DEBUG:
  case DK_NOTE:
  case DK_ANACHRONISM:
  case DK_WARNING:
    break;
  case DK_ERROR:
  case DK_SORRY:
    if (context->abort_on_error)
      abort();
    // Stops at the first error on request. The context is finished first, so that buffered output
    // and documents are complete.
    if (context->fatal_errors) {
      fnotice(stderr, "compilation terminated due to -Wfatal-errors.\n");
      diagnostic_state_finish(context);
      exit(1);
    }
    break;
  case DK_ICE:
  case DK_ICE_NOBT:
    internal_error_action(context, kind);
    break;
  case DK_FATAL:
    if (context->abort_on_error)
      abort();
    diagnostic_state_finish(context);
    fnotice(stderr, "compilation terminated.\n");
    exit(1);
  // Pedantic and permissive kinds have to be resolved to a warning or an error before this point.
  default:
    diag_check_failed("diagnostic_action_after_output");
  }
}

// Sums hard errors, unimplemented features and promoted warnings, the same three counters as
// errors_seen. A limit of 0 means no limit.
static bool error_limit_reached(diagnostic_state *context) {
  int count = context->diagnostic_count[DK_ERROR] +
              context->diagnostic_count[DK_SORRY] +
              context->diagnostic_count[DK_WERROR];
  return context->max_errors != 0 && count >= context->max_errors;
}

// diagnostic_report calls this before counting the new diagnostic. With a limit of 2, both errors
// are printed and the run ends when the next one arrives.
void check_error_limit(diagnostic_state *context, bool flush) {
  if (!error_limit_reached(context))
    return;
  fnotice(stderr, "compilation terminated due to -fmax-errors=%u.\n",
          (unsigned)context->max_errors);
  if (flush)
    diagnostic_state_finish(context);
  exit(1);
}

// The reporting routine.

void diagnostic_set_info_translated(diagnostic_record *record,
                                    const char *msg, va_list *ap,
                                    annotated_location *location,
                                    diagnostic_kind kind) {
  if (!location)
    diag_check_failed("diagnostic_set_info_translated");
  record->message.format = msg;
  record->message.args = ap;
  // Saved early, before later calls can change errno, so the message can still describe the
  // failure it was raised for.
  record->message.saved_errno = errno;
  record->message.client_data = nullptr;
  record->message.location = location;
  record->location = location;
  // Tags and the option are cleared here, so callers have to set theirs after this call.
  record->tags = nullptr;
  record->client_data = nullptr;
  record->kind = kind;
  record->option_index = 0;
  record->inlining = inlining_info();
}

// Same as above, but takes the untranslated text and looks up the translation.
void diagnostic_set_info(diagnostic_record *record, const char *gmsgid,
                         va_list *ap, annotated_location *location,
                         diagnostic_kind kind) {
  if (!location)
    diag_check_failed("diagnostic_set_info");
  diagnostic_set_info_translated(record, _(gmsgid), ap, location, kind);
}

// Appends the controlling option in brackets after the message. Nothing is printed when the name
// hook is missing or returns null.
static void print_option_tag(diagnostic_state *context,
                             diagnostic_record *record,
                             diagnostic_kind original_kind) {
  if (!context->show_option_requested || !context->option_name)
    return;
  // The hook gets the kind before and after promotion, so it can name the setting that made a
  // warning an error. The returned string is freed below.
  char *option_text = context->option_name(context, record->option_index,
                                           original_kind, record->kind);
  if (!option_text)
    return;
  text_printer *pp = context->printer;
  const char *colour_name = kind_color_name_of(record->kind);
  pp_put_string(pp, " [");
  if (colour_name)
    pp_put_string(pp, color_start_sequence(pp->show_color, colour_name));
  // Asked for only if the printer can write links; a null answer falls back to plain text.
  char *url = nullptr;
  if (context->get_option_url && pp->url_format != URL_FORMAT_NONE)
    url = context->get_option_url(context, record->option_index);
  if (url) {
    pp_begin_url(pp, url);
    pp_put_string(pp, option_text);
    pp_finish_url(pp);
    free(url);
  } else {
    pp_put_string(pp, option_text);
  }
  if (colour_name)
    pp_put_string(pp, color_stop_sequence(pp->show_color));
  pp_put_char(pp, ']');
  free(option_text);
}

static const char cwe_base_url[] = "https://cwe.mitre.org";

static void print_cwe_tag(diagnostic_state *context,
                          const diagnostic_record *record) {
  // A number of 0 means that the diagnostic has no such entry.
  if (!context->show_cwe || !record->tags || record->tags->cwe == 0)
    return;
  text_printer *pp = context->printer;
  const char *colour_name = kind_color_name_of(record->kind);
  // The formatted print below could bring in the message prefix, so it is taken off first. Number
  // 476 then prints as " [CWE-476]".
  char *saved_prefix = pp_release_prefix(pp);
  pp_put_string(pp, " [");
  if (colour_name)
    pp_put_string(pp, color_start_sequence(pp->show_color, colour_name));
  if (pp->url_format != URL_FORMAT_NONE) {
    char *url = must_asprintf("%s/data/definitions/%i.html", cwe_base_url,
                              record->tags->cwe);
    pp_begin_url(pp, url);
    free(url);
  }
  pp_printf_text(pp, "CWE-%i", record->tags->cwe);
  pp->prefix = saved_prefix;
  // Tests the same condition as the opening of the link, so the two stay paired.
  if (pp->url_format != URL_FORMAT_NONE)
    pp_finish_url(pp);
  if (colour_name)
    pp_put_string(pp, color_stop_sequence(pp->show_color));
  pp_put_char(pp, ']');
}

// Prints each rule in brackets of its own; rules without a description are passed over.
static void print_rule_tags(diagnostic_state *context,
                            const diagnostic_record *record) {
  if (!context->show_rules || !record->tags)
    return;
  text_printer *pp = context->printer;
  const char *colour_name = kind_color_name_of(record->kind);
  for (unsigned i = 0; i < record->tags->rule_count; ++i) {
    const diagnostic_rule *rule = record->tags->rules[i];
    char *description = rule->description();
    if (!description)
      continue;
    char *saved_prefix = pp_release_prefix(pp);
    pp_put_string(pp, " [");
    if (colour_name)
      pp_put_string(pp, color_start_sequence(pp->show_color, colour_name));
    // Both strings are allocated by the rule and freed at the end of each round; the link may be
    // null.
    char *url = pp->url_format != URL_FORMAT_NONE ? rule->url() : nullptr;
    if (url)
      pp_begin_url(pp, url);
    pp_put_string(pp, description);
    pp->prefix = saved_prefix;
    if (url)
      pp_finish_url(pp);
    if (colour_name)
      pp_put_string(pp, color_stop_sequence(pp->show_color));
    pp_put_char(pp, ']');
    free(url);
    free(description);
  }
}

// Returns a copy because print_rule_tags frees the result; null is passed on as "no description".
// The link below follows the same rule.
char *plain_diagnostic_rule::description() const {
  return description_ ? must_strdup(description_) : nullptr;
}

char *plain_diagnostic_rule::url() const {
  return url_ ? must_strdup(url_) : nullptr;
}

// Runs a record through filters, promotion, counting and output. Returns true if it was printed
// and false if it was suppressed; it does not return at all for kinds that end the run. The caller
// releases record->inlining.
bool diagnostic_report(diagnostic_state *context, diagnostic_record *record) {
  location_t location = record->location->range_location(0);
  // Kept to tell a promoted warning from a real error when counting and when naming the option.
  diagnostic_kind original_kind = record->kind;
  bool warnings_here = true;
  text_printer *pp = context->printer;

  if (record->kind == DK_WARNING || record->kind == DK_PEDWARN) {
    if (context->inhibit_warnings)
      return false;
    if (linemap_in_system_header(line_table, location) &&
        !context->warn_in_system_headers) {
      if (record->kind == DK_PEDWARN)
        return false;
      // A plain warning is not dropped yet: the code may have been inlined into user code. That is
      // known only after diagnostic_is_enabled has filled the chain, so the decision is made
      // below.
      warnings_here = false;
    }
  }
  if (record->kind == DK_PEDWARN) {
    record->kind = context->pedantic_errors ? DK_ERROR : DK_WARNING;
    // The resolved kind becomes the original one, so a pedantic error counts as a hard error and
    // not as a promoted warning.
    original_kind = record->kind;
  }
  if (record->kind == DK_NOTE && context->inhibit_notes)
    return false;

  // A non-zero lock means that a report is in progress. One internal error may interrupt it, after
  // the partial text is flushed; other re-entry ends the process, since the printer's state cannot
  // be relied on.
  if (context->lock > 0) {
    if ((record->kind == DK_ICE || record->kind == DK_ICE_NOBT) &&
        context->lock == 1) {
      // A check may have failed in the middle of formatting the message.
      pp_abandon_conversion(pp);
      pp_newline_flush(pp);
    } else {
      if (context->lock < 3) {
        pp_newline_flush(pp);
        fnotice(stderr, "internal compiler error: error reporting routines "
                        "re-entered.\n");
        internal_error_action(context, DK_ICE);
      }
      abort();
    }
  }

  // Done before the enabled test, so a kind set for the option still wins: an option explicitly
  // kept as DK_WARNING changes the record back from error to warning.
  if (context->warning_as_error_requested && record->kind == DK_WARNING)
    record->kind = DK_ERROR;

  record->message.client_data = &record->client_data;

  if (!diagnostic_is_enabled(context, record))
    return false;
  // Completes the decision postponed above: the warning goes only if its whole chain is in system
  // headers.
  if (!warnings_here && record->inlining.all_in_system_headers)
    return false;

  // The early end writes the JSON or SARIF document as the normal end
  // does: what was reported so far is not lost.
  if (record->kind != DK_NOTE && record->kind != DK_ICE)
    check_error_limit(context, true);

  // Raised only after the last early return, so suppressed records cannot leave the lock held.
  ++context->lock;

  if (record->kind == DK_ICE || record->kind == DK_ICE_NOBT) {
    // In text the internal error gives way to the short "confused" line.  A
    // JSON or SARIF document is still written, so there the internal error
    // is reported as such (it marks the run as failed).
    if ((context->diagnostic_count[DK_ERROR] > 0 ||
         context->diagnostic_count[DK_SORRY] > 0) &&
        !context->abort_on_error &&
        diagnostic_current_output_format == DIAGNOSTICS_OUTPUT_FORMAT_TEXT) {
      expanded_location xloc = expand_location(location);
      // Without a file (location 0) the program name stands in front, as
      // for every other message without a location.
      if (xloc.file)
        fnotice(stderr, "%s:%d: confused by earlier errors, bailing out\n",
                xloc.file, xloc.line);
      else
        fnotice(stderr, "%s: confused by earlier errors, bailing out\n",
                progname);
      exit(4);
    }
    if (context->internal_error_hook)
      context->internal_error_hook(context, record->message.format,
                                   record->message.args);
  }

  // A promoted warning is counted in DK_WERROR alone. Sums over the error counters therefore do
  // not count it twice, and the final callback can tell that promotion happened.
  if (record->kind == DK_ERROR && original_kind == DK_WARNING)
    ++context->diagnostic_count[DK_WERROR];
  else
    ++context->diagnostic_count[record->kind];

  // The group is announced with its first printed diagnostic, so a group whose members are all
  // suppressed leaves no trace.
  if (context->diagnostic_group_emission_count == 0 && context->begin_group)
    context->begin_group(context);
  ++context->diagnostic_group_emission_count;

  // The message is formatted before the begin callback writes anything, so an internal error
  // raised while formatting does not come after half of this diagnostic's output.
  pp_format(pp, &record->message);
  context->begin_diagnostic(context, record);
  pp_output_formatted_text(pp);
  print_cwe_tag(context, record);
  print_rule_tags(context, record);
  // Gets both kinds; the end callback below does too.
  print_option_tag(context, record, original_kind);
  context->end_diagnostic(context, record, original_kind);
  if (context->extra_output_kind == 1 || context->extra_output_kind == 2) {
    print_parseable_fixits(pp, record->location,
                           context->extra_output_kind == 1
                               ? DIAGNOSTICS_COLUMN_UNIT_BYTE
                               : DIAGNOSTICS_COLUMN_UNIT_DISPLAY,
                           context->tabstop);
    pp_flush_always(pp);
  }
  // Does not return for fatal and internal errors, so the steps below are not reached for them.
  diagnostic_action_after_output(context, record->kind);
  record->client_data = nullptr;
  // Fix-its are collected only from diagnostics that were really printed, and not from those
  // marked as unfit for automatic use.
  if (context->edit_context &&
      !record->location->fixits_cannot_be_auto_applied)
    context->edit_context->apply_fixits(record->location);

  --context->lock;
  // Comes after the lock is released, so that reports made while showing the path are not taken
  // for re-entry.
  diagnostic_show_path(context, record);
  return true;
}

// Common bodies of the reporters.

static bool report_with_args(annotated_location *location,
                             const diagnostic_tags *tags, int opt,
                             const char *gmsgid, va_list *ap,
                             diagnostic_kind kind) {
  diagnostic_state *context = ready_context();
  diagnostic_record record;
  // The permissive kind is resolved here, to a warning or an error. Its option index makes
  // diagnostic_is_enabled let it through unchanged.
  if (kind == DK_PERMERROR) {
    diagnostic_set_info(&record, gmsgid, ap, location,
                        context->permissive ? DK_WARNING : DK_ERROR);
    record.option_index = context->permissive_option;
  } else {
    diagnostic_set_info(&record, gmsgid, ap, location, kind);
    // Other kinds keep option 0, so they cannot be disabled through an option.
    if (kind == DK_WARNING || kind == DK_PEDWARN)
      record.option_index = opt;
  }
  record.tags = tags;
  bool emitted = diagnostic_report(context, &record);
  record.inlining.release();
  return emitted;
}

static bool report_plural_with_args(annotated_location *location,
                                    const diagnostic_tags *tags, int opt,
                                    uint64_t n, const char *singular,
                                    const char *plural, va_list *ap,
                                    diagnostic_kind kind) {
  diagnostic_state *context = ready_context();
  // Large counts are reduced while their last six digits are kept, since plural rules look at the
  // final digits. 5000000001 becomes 1000001, which is still far from the singular 1.
  unsigned long count = n <= 0xFFFFFFFFu ? (unsigned long)n
                                         : (unsigned long)(n % 1000000 + 1000000);
  diagnostic_record record;
  // The plural lookup has already translated the text, so the variant that does not translate
  // again is used.
  diagnostic_set_info_translated(&record,
                                 translate_plural(singular, plural, count), ap,
                                 location, kind);
  if (kind == DK_WARNING)
    record.option_index = opt;
  record.tags = tags;
  bool emitted = diagnostic_report(context, &record);
  record.inlining.release();
  return emitted;
}

// One reporter body: a group around the report of a plain location.
static bool report_at(location_t loc, int opt, const char *gmsgid,
                      va_list *ap, diagnostic_kind kind) {
  diagnostic_state *context = ready_context();
  diagnostic_group_begin(context);
  annotated_location location(line_table, loc);
  bool emitted = report_with_args(&location, nullptr, opt, gmsgid, ap, kind);
  diagnostic_group_end(context);
  return emitted;
}

// Like report_at, but for a location the caller built, with its fix-its and ranges; a null one is
// an internal error.
static bool report_annotated(annotated_location *location,
                             const diagnostic_tags *tags, int opt,
                             const char *gmsgid, va_list *ap,
                             diagnostic_kind kind) {
  if (!location)
    diag_check_failed("diagnostic_report_with_args");
  diagnostic_state *context = ready_context();
  diagnostic_group_begin(context);
  bool emitted = report_with_args(location, tags, opt, gmsgid, ap, kind);
  diagnostic_group_end(context);
  return emitted;
}

// The plural counterpart of report_at: the count picks the wording, while the values printed come
// from the argument list.
static bool report_plural_at(location_t loc, int opt, uint64_t n,
                             const char *singular, const char *plural,
                             va_list *ap, diagnostic_kind kind) {
  diagnostic_state *context = ready_context();
  diagnostic_group_begin(context);
  annotated_location location(line_table, loc);
  bool emitted = report_plural_with_args(&location, nullptr, opt, n, singular,
                                         plural, ap, kind);
  diagnostic_group_end(context);
  return emitted;
}

// Body of the variadic reporters that return a result. The call is stored first because va_end
// must run before the return; last has to be the final named parameter, and the call refers to the
// ap declared here.
#define WITH_ARGS(last, call)  \
  va_list ap;                  \
  va_start(ap, last);          \
  auto result = (call);        \
  va_end(ap);                  \
  return result

bool issue_diagnostic(annotated_location *loc, int opt, int kind,
                      const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_annotated(loc, nullptr, opt, gmsgid, &ap,
                                     (diagnostic_kind)kind));
}

bool issue_diagnostic_at_location(location_t loc, int opt, int kind,
                                  const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_at(loc, opt, gmsgid, &ap, (diagnostic_kind)kind));
}

// Opens no group, and the argument list stays the caller's to end.
bool issue_diagnostic_valist_at_location(location_t loc, int opt, int kind,
                                         const char *gmsgid, va_list *ap) {
  annotated_location location(line_table, loc);
  return report_with_args(&location, nullptr, opt, gmsgid, ap,
                          (diagnostic_kind)kind);
}

void inform(annotated_location *loc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_annotated(loc, nullptr, 0, gmsgid, &ap, DK_NOTE);
  va_end(ap);
}

void inform_at_location(location_t loc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(loc, 0, gmsgid, &ap, DK_NOTE);
  va_end(ap);
}

void inform_n_at_location(location_t loc, uint64_t n, const char *singular,
                          const char *plural, ...) {
  va_list ap;
  va_start(ap, plural);
  report_plural_at(loc, 0, n, singular, plural, &ap, DK_NOTE);
  va_end(ap);
}

bool warning_at(annotated_location *loc, int opt, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_annotated(loc, nullptr, opt, gmsgid, &ap,
                                     DK_WARNING));
}

// Attaches tags, which are kept by address for the duration of the call and printed after the
// message.
bool warning_meta(annotated_location *loc, const diagnostic_tags &tags,
                  int opt, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_annotated(loc, &tags, opt, gmsgid, &ap,
                                     DK_WARNING));
}

bool warning_at_location(location_t loc, int opt, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_at(loc, opt, gmsgid, &ap, DK_WARNING));
}

bool warning_at_input_location(int opt, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid,
            report_at(reporter_location, opt, gmsgid, &ap, DK_WARNING));
}

// Opens the group itself, because report_plural_at takes only a plain location.
bool warning_n(annotated_location *loc, int opt, uint64_t n,
               const char *singular, const char *plural, ...) {
  if (!loc)
    diag_check_failed("warning_n");
  va_list ap;
  va_start(ap, plural);
  diagnostic_state *context = ready_context();
  diagnostic_group_begin(context);
  bool emitted = report_plural_with_args(loc, nullptr, opt, n, singular,
                                         plural, &ap, DK_WARNING);
  diagnostic_group_end(context);
  va_end(ap);
  return emitted;
}

bool warning_n_at_location(location_t loc, int opt, uint64_t n,
                           const char *singular, const char *plural, ...) {
  WITH_ARGS(plural,
            report_plural_at(loc, opt, n, singular, plural, &ap, DK_WARNING));
}

// Reported as an error if pedantic errors are requested and as a warning otherwise; it is dropped
// at once in system headers unless warnings are wanted there.
bool pedwarn(annotated_location *loc, int opt, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_annotated(loc, nullptr, opt, gmsgid, &ap,
                                     DK_PEDWARN));
}

bool pedwarn_at_location(location_t loc, int opt, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_at(loc, opt, gmsgid, &ap, DK_PEDWARN));
}

// Takes no option: the context's permissive_option is used, and the permissive flag chooses
// between warning and error.
bool permerror(annotated_location *loc, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_annotated(loc, nullptr, 0, gmsgid, &ap,
                                     DK_PERMERROR));
}

bool permerror_at_location(location_t loc, const char *gmsgid, ...) {
  WITH_ARGS(gmsgid, report_at(loc, 0, gmsgid, &ap, DK_PERMERROR));
}

void error_at(annotated_location *loc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_annotated(loc, nullptr, 0, gmsgid, &ap, DK_ERROR);
  va_end(ap);
}

void error_at_location(location_t loc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(loc, 0, gmsgid, &ap, DK_ERROR);
  va_end(ap);
}

void error_at_input_location(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(reporter_location, 0, gmsgid, &ap, DK_ERROR);
  va_end(ap);
}

void error_n_at_location(location_t loc, uint64_t n, const char *singular,
                         const char *plural, ...) {
  va_list ap;
  va_start(ap, plural);
  report_plural_at(loc, 0, n, singular, plural, &ap, DK_ERROR);
  va_end(ap);
}

// For valid input that is not supported. It has a counter of its own but counts as an error in
// errors_seen and for the limit.
void sorry_at_location(location_t loc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(loc, 0, gmsgid, &ap, DK_SORRY);
  va_end(ap);
}

void sorry_at_input_location(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(reporter_location, 0, gmsgid, &ap, DK_SORRY);
  va_end(ap);
}

void fatal_error(location_t loc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(loc, 0, gmsgid, &ap, DK_FATAL);
  va_end(ap);
  // The report ends the process, so reaching this line would mean that a fatal error was
  // suppressed; it is turned into an internal error instead of returning.
  diag_check_failed("fatal_error");
}

// Ends with exit status 4 or abort. Safe to start during another report once; a further one is
// handled as re-entry.
void internal_error(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(reporter_location, 0, gmsgid, &ap, DK_ICE);
  va_end(ap);
  diag_check_failed("internal_error");
}

// As above, but the kind makes internal_error_action leave out the stack trace.
void internal_error_no_backtrace(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_at(reporter_location, 0, gmsgid, &ap, DK_ICE_NOBT);
  va_end(ap);
  diag_check_failed("internal_error_no_backtrace");
}

// Prints text without prefix, location or kind. It bypasses diagnostic_report, so it is neither
// counted nor filtered, and it takes no lock.
void verbatim_message(const char *gmsgid, ...) {
  text_printer *pp = ready_context()->printer;
  va_list ap;
  va_start(ap, gmsgid);
  message_args msg = {_(gmsgid), &ap, errno, nullptr, nullptr};
  pp_format_unwrapped(pp, &msg);
  pp_newline_flush(pp);
  va_end(ap);
}

// Adds a note straight through the printer, without counters, lock, groups or the include chain,
// so it can be used while another diagnostic is being reported.
void append_note_at_location(diagnostic_state *context, location_t loc,
                             const char *gmsgid, ...) {
  if (context->inhibit_notes)
    return;
  text_printer *pp = context->printer;
  va_list ap;
  va_start(ap, gmsgid);
  annotated_location location(line_table, loc);
  diagnostic_record record;
  diagnostic_set_info(&record, gmsgid, &ap, &location, DK_NOTE);
  // The outer prefix is taken out first, so installing the note's own prefix does not disturb it;
  // it is put back once the note is complete.
  char *saved_prefix = pp_release_prefix(pp);
  pp_replace_prefix(pp, diagnostic_build_prefix(context, &record));
  pp_format(pp, &record.message);
  pp_output_formatted_text(pp);
  // Dropped before the source is quoted, so the quoted lines stay bare.
  pp_drop_prefix(pp);
  pp_put_newline(pp);
  diagnostic_quote_source(context, &location, DK_NOTE);
  pp->prefix = saved_prefix;
  pp_flush_if_enabled(pp);
  va_end(ap);
}

// Formats into a new string without translating; the caller frees it.
char *diagnostic_format_string(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *text = must_vasprintf(format, ap);
  va_end(ap);
  return text;
}

// Counters.

int errors_seen() {
  const diagnostic_state *context = global_diagnostic_state;
  return context->diagnostic_count[DK_ERROR] +
         context->diagnostic_count[DK_SORRY] +
         context->diagnostic_count[DK_WERROR];
}

// Counts an error that was not printed through diagnostic_report, so that errors_seen and the
// limit still take it into account.
void count_error() { ++global_diagnostic_state->diagnostic_count[DK_ERROR]; }

// Sets just the DK_ERROR counter; after a reset to 0, errors_seen can still be non-zero because of
// the other two.
void set_error_count(int n) {
  global_diagnostic_state->diagnostic_count[DK_ERROR] = n;
}

// Internal errors.

const char *trim_source_path(const char *path) {
  if (path[0] != '/' && strncmp(path, "../", 3) != 0)
    return path;
  const char *p = path;
  while (!strncmp(p, "../", 3))
    p += 3;
  // Skip what the path shares with this module's own source path, then back
  // up to the start of that component.
  const char *own = __FILE__;
  const char *start = p;
  while (*p && *p == *own) {
    ++p;
    ++own;
  }
  // The common part may end inside a name. With this module at /src/vexel/diagnostic.cc, the path
  // /src/vexel/digest.cc matches up to "di" and is moved back to give "digest.cc".
  while (p > start && p[-1] != '/')
    --p;
  return p;
}

// Where failed checks end up. With a printer it goes through internal_error, which does not
// return; without one it writes to standard error directly and aborts.
void internal_check_failed(const char *file, int line, const char *function) {
  if (global_diagnostic_state->printer)
    internal_error("in %s, at %s:%d", function, trim_source_path(file), line);
  // The reporting machinery is not usable: say it directly and stop.
  fnotice(stderr, "internal compiler error: ");
  fnotice(stderr, "in %s, at %s:%d", function, trim_source_path(file), line);
  fnotice(stderr, "\n");
  // The frame callback reads and raises this counter through its data pointer, so it must be
  // supplied even though the total is not used here.
  int frames = 0;
  trace_state *state =
      trace_state_create(nullptr, 0, print_backtrace_error, nullptr);
  if (state != nullptr)
    trace_full(state, 2, print_backtrace_frame, print_backtrace_error,
               &frames);
  abort();
}
