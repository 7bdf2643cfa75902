// vexcomp's option half: everything a compiler proper does with its command
// line before the first byte of code is produced.
#include "platform/toolchain/vexcomp-options.h"

#include "support/argv.h"
#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/diagnostic-format-json.h"
#include "vexel/diagnostic-format-sarif.h"
#include "vexel/edit-context.h"
#include "vexel/intl.h"
#include "vexel/opts-handlers.h"
#include "vexel/opts-help.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Options for the C language itself: their variables are stored by
// dispatch; the implications of the C front end follow.
bool c_handle_option(option_state *opts, option_state *opts_set,
                     const decoded_option *decoded, unsigned lang_mask,
                     int kind, location_t loc,
                     const option_handler_set *handlers, diagnostic_state *dc,
                     void (*)()) {
  return language_handle_option_auto[VEXCOMP_LANGUAGE](
      opts, opts_set, decoded->option_index, decoded->value, lang_mask, kind,
      loc, handlers, dc);
}

// The expanded argument vector, kept reachable until exit.
char **expanded_argv;

// The option tag of a diagnostic: "[-Wcpp]", or "[-Werror=undef]" for a
// warning the command line made an error.
char *option_tag(diagnostic_state *, int option_index,
                 diagnostic_kind original, diagnostic_kind final) {
  bool made_error = original == DK_WARNING && final == DK_ERROR;
  if (option_index <= 0 || option_index >= (int)OPTION_ROW_COUNT)
    return made_error ? must_strdup("-Werror") : nullptr;
  const char *text = option_table[option_index].text();
  if (made_error && !strncmp(text, "-W", 2))
    return must_asprintf("-Werror=%s", text + 2);
  return must_strdup(text);
}

// Whether the warning option of a diagnostic is on (-Wno-cpp keeps
// "#warning" quiet); options without a state of their own, and those
// still undecided, are on.
int option_on(int option_index, unsigned, void *) {
  if (option_index <= 0 || option_index >= (int)OPTION_ROW_COUNT)
    return 1;
  return option_state_value((size_t)option_index, VEXCOMP_LANG_MASK,
                            &global_options) != 0;
}

// Build systems hand the "-Wno-" forms of newer warnings to every compiler:
// an unknown one is kept quietly, as the driver keeps it.  Any other
// unknown option is an error.
bool report_unknown_option(const decoded_option *decoded) {
  const char *text = decoded->arg;
  return !(text && strncmp(text, "-Wno-", 5) == 0 &&
           !(decoded->errors & ERR_NEGATIVE));
}

// An option of another front end does nothing to C code; it is dropped.
void ignore_other_language_option(const decoded_option *, unsigned) {}

// Decoding accepts the rows of the C front end and the language-independent
// and target rows; a target row of another front end stays foreign.
const unsigned decoding_mask = VEXCOMP_LANG_MASK | FLAG_COMMON | FLAG_TARGET;

// A document file is named after -dumpbase whichever came first, it or
// the format, and without -dumpbase after the main input's base name (the
// -E step of -save-temps gets none), not the bare suffix in the working
// directory.
void name_document_file(const vexcomp_command_line &line) {
  int format = diagnostic_current_output_format;
  if (format != DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE &&
      format != DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE)
    return;
  const char *base = global_options.dump_base_name;
  for (unsigned i = 1; !base && i < line.count; ++i)
    if (line.options[i].option_index == OPTION_INPUT_FILE) {
      const char *input = line.options[i].arg;
      const char *slash = strrchr(input, '/');
      base = slash ? slash + 1 : input;
    }
  if (!base)
    return;
  if (format == DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE)
    json_output_set_base_name(base);
  else
    sarif_output_set_base_name(base);
}

}  // namespace

vexcomp_command_line::~vexcomp_command_line() {
  free(options);
}

void read_vexcomp_command_line(int argc, char **argv,
                               vexcomp_command_line *line) {
  progname = "vexcomp";
  must_alloc_set_program_name(progname);
  localization_init();
  // One classification slot per option row, for -Werror=NAME and the
  // diagnostic pragmas.
  diagnostic_state_init(global_diagnostic_state, OPTION_ROW_COUNT);
  diagnostic_setup_colors(global_diagnostic_state, -1);
  diagnostic_url_format_init(global_diagnostic_state, -1);

  // The expanded vector lives until exit: decoded options point into it.
  expand_at_files(&argc, &argv);
  expanded_argv = argv;

  init_option_obstack();
  init_options_struct(&global_options, &global_options_set);
  decode_option_vector(static_cast<unsigned>(argc),
                       const_cast<const char **>(argv), decoding_mask,
                       &line->options, &line->count);

  static option_handler_set handlers;
  handlers.unrecognized_callback = report_unknown_option;
  handlers.wrong_language_callback = ignore_other_language_option;
  handlers.target_override_hook = nullptr;
  handlers.handler_count = 3;
  handlers.handlers[0] = {c_handle_option, VEXCOMP_LANG_MASK};
  handlers.handlers[1] = {common_handle_option, FLAG_COMMON};
  handlers.handlers[2] = {target_handle_option, FLAG_TARGET};
  print_specific_help_hook = print_specific_help;

  // A compiler proper quotes the source under its diagnostics, with line
  // numbers, labels and columns, unless the command line says otherwise
  // (the handlers below apply what it says).
  diagnostic_state *dc = global_diagnostic_state;
  dc->show_caret = global_options.flag_diagnostics_show_caret != 0;
  dc->show_labels = global_options.flag_diagnostics_show_labels != 0;
  dc->show_line_numbers =
      global_options.flag_diagnostics_show_line_numbers != 0;
  dc->show_column = global_options.flag_show_column != 0;
  dc->min_margin_width = global_options.diagnostics_minimum_margin_width;
  dc->show_option_requested = global_options.flag_diagnostics_show_option != 0;
  dc->option_name = option_tag;
  dc->get_option_url = option_url_for;
  dc->option_enabled = option_on;

  // The level's defaults come first, so that every option given
  // explicitly overrides them.
  apply_level_defaults(&global_options, &global_options_set, line->options,
                       line->count, UNKNOWN_LOCATION, decoding_mask, &handlers,
                       global_diagnostic_state);
  read_decoded_options(line->options, line->count, decoding_mask, &handlers,
                       global_diagnostic_state);
  name_document_file(*line);
  complete_option_state(&global_options, &global_options_set, UNKNOWN_LOCATION);

  if (help_option_arguments)
    for (const char *arg : *help_option_arguments)
      print_help_classes(&global_options, VEXCOMP_LANG_MASK, arg);
  static const char version[] =
      "vexcomp (Pelmora) 13.3.0 for armv7-sorvik-linux-musleabihf\n";
  for (unsigned i = 1; i < line->count; ++i)
    if (line->options[i].option_index == OPT__version)
      fputs(version, stdout);
  fflush(stdout);
  // -version (what the driver passes under -v) names the compiler on the
  // error stream and -v shows the command that does the work.
  if (global_options.version_flag)
    fputs(version, stderr);
  if (global_options.verbose_flag)
    setenv("VEXCOMP_TRACE", "1", 1);

  if (global_options.flag_diagnostics_generate_patch)
    diagnostic_generate_patch_init(global_diagnostic_state);

  if (errors_seen()) {
    line->finished = true;
    line->status = 1;
  } else if (global_options.exit_after_options) {
    line->finished = true;
    line->status = 0;
  }
}
