// Command-line processing and the driver's own option handler.
#include "vexel/vexel-cmdline.h"

#include "support/must-alloc.h"
#include "support/paths.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/diagnostic-format-json.h"
#include "vexel/diagnostic-format-sarif.h"
#include "vexel/opts.h"
#include "vexel/opts-handlers.h"
#include "vexel/switches.h"
#include "vexel/vexel-env.h"
#include "vexel/vexel-outputs.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

// Turns the decoded command line into the state the rest of the driver works from: the switches,
// the input files, the search prefixes and the settings in cmdline and spec_env. process_command
// does this in numbered steps: it settles the driver's directories, sends each option through the
// handler set to driver_handle_option and its fellow handlers, and then resolves what depends on
// the whole line. Options kept for later go through record_switch into the switch table, marked
// validated or not. report_unrecognized_options reports those still not validated, so it has to
// run after everything that may accept a switch.
cmdline_flags cmdline;

#define CMDLINE_CHECK_FAILED(fn) internal_check_failed("vexel/vexel", __LINE__, fn)

static const char target_machine[] = "armv7-sorvik-linux-musleabihf";
static const char version_text[] = "13.3.0";
// Two directory levels, machine and version; step 15 of process_command counts on that number when
// it climbs back up.
static const char machine_dir_suffix[] = "armv7-sorvik-linux-musleabihf/13.3.0/";

// ---------------------------------------------------------------------------
// Switches, inputs and word lists.

void record_switch(const char *opt, size_t n_args, const char *const *args,
                   bool validated, bool known) {
  const char **words = nullptr;
  // Without arguments the switch gets a null pointer instead of an empty list. Otherwise the array
  // is a new one ended by null; the strings in it are not copied and must outlive the switch.
  if (n_args) {
    words = static_cast<const char **>(
        must_malloc((n_args + 1) * sizeof(const char *)));
    for (size_t i = 0; i < n_args; ++i)
      words[i] = args[i];
    words[n_args] = nullptr;
  }
  // The table holds the text without its dash, so OPT must start with one. Mind the order:
  // add_switch takes KNOWN before VALIDATED, the reverse of this function.
  add_switch(opt + 1, words, known, validated);
}

// canonical[0] is the option itself and the words after it are its arguments, so a count of 2
// means one argument.
static void record_decoded_switch(const decoded_option *d, bool validated,
                                  bool known) {
  size_t n = d->canonical_count > 1 ? static_cast<size_t>(d->canonical_count - 1)
                                    : 0;
  record_switch(d->canonical[0], n, d->canonical + 1, validated, known);
}

// The reference is good only until the next call, which may move the array. NAME and LANGUAGE are
// kept as pointers, not copied.
input_file_entry *add_input_file(const char *name, const char *language) {
  driver_run_state &s = driver_state;
  // One slot always stays spare for the terminating entry. With 16 allocated, the sixteenth input
  // finds 15 + 1 >= 16 and grows the array to 32.
  if (s.n_infiles + 1 >= s.n_infiles_alloc) {
    s.n_infiles_alloc = s.n_infiles_alloc ? s.n_infiles_alloc * 2 : 16;
    s.infiles = static_cast<input_file_entry *>(must_realloc(
        s.infiles,
        static_cast<size_t>(s.n_infiles_alloc) * sizeof(input_file_entry)));
  }
  input_file_entry &in = s.infiles[s.n_infiles++];
  in = input_file_entry{name, language, nullptr, false, false};
  // Rewritten after each addition, so the list can be walked to its empty entry at any time.
  s.infiles[s.n_infiles] = input_file_entry{};
  return &in;
}

// This and the next two copy LENGTH bytes into a string of their own, so TEXT needs no terminator
// and may go away afterwards.
void append_linker_word(const char *text, size_t length) {
  spec_env.linker_options.emplace_back(text, length);
}

void append_assembler_word(const char *text, size_t length) {
  spec_env.assembler_options.emplace_back(text, length);
}

void append_preprocessor_word(const char *text, size_t length) {
  spec_env.preprocessor_options.emplace_back(text, length);
}

// Calls `piece` with every comma-separated part of TEXT, empty ones
// included.
template <typename Fn> static void for_each_comma_piece(const char *text, Fn piece) {
  // "a,,b" gives "a", an empty piece and "b", and an empty text gives one empty piece. The pieces
  // point into TEXT and have no terminator, so the callee must use the length.
  const char *p = text;
  for (;;) {
    const char *comma = strchr(p, ',');
    size_t n = comma ? static_cast<size_t>(comma - p) : strlen(p);
    piece(p, n);
    if (!comma)
      break;
    p = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// Callbacks of the option machinery.

bool keep_unknown_option(const decoded_option *decoded) {
  const char *text = decoded->arg;
  // An unknown -Wno- option is recorded as known, a plainly unrecognized one as unknown. Both stay
  // unvalidated, so report_unrecognized_options still reports them unless something accepts them
  // first.
  if (text && strncmp(text, "-Wno-", 5) == 0 &&
      !(decoded->errors & ERR_NEGATIVE)) {
    record_switch(text, 0, nullptr, false, true);
    return false;
  }
  if (decoded->option_index == OPTION_UNRECOGNIZED) {
    record_switch(text, 0, nullptr, false, false);
    return false;
  }
  return true;
}

void report_wrong_language_option(const decoded_option *decoded, unsigned) {
  // Only options the table marks as rejected by the driver are errors here. The others belong to a
  // compiler language and are recorded for later, not yet validated.
  if (option_table[decoded->option_index].reject_driver()) {
    error_at_location(UNKNOWN_LOCATION, "unrecognized command-line option %qs",
                      decoded->as_written);
    return;
  }
  record_decoded_switch(decoded, false, true);
}

// In this build no offload target is configured.
bool check_offload_targets(const char *name, size_t length) {
  // An empty name passes without a message, so stray commas in a target list do no harm.
  if (length == 0)
    return true;
  std::string target(name, length);
  error_at_location(UNKNOWN_LOCATION,
                    "VEXEL is not configured to support %qs as %<-foffload=%> "
                    "argument",
                    target.c_str());
  static const char *const candidates[] = {"default", "disable"};
  char *list = nullptr;
  const char *hint = candidates_list_and_hint(target.c_str(), &list, candidates, 2);
  if (hint)
    inform_at_location(UNKNOWN_LOCATION,
                       "valid %<-foffload=%> arguments are: %s; did you mean "
                       "%qs?",
                       list, hint);
  else
    inform_at_location(UNKNOWN_LOCATION,
                       "valid %<-foffload=%> arguments are: %s", list);
  free(list);
  return false;
}

static void add_offload_target(const std::string &name) {
  std::string &t = cmdline.offload_targets;
  size_t pos = 0;
  while (pos <= t.size()) {
    size_t end = t.find(':', pos);
    if (end == std::string::npos)
      end = t.size();
    if (t.compare(pos, end - pos, name) == 0 && end - pos == name.size())
      return;
    pos = end + 1;
  }
  if (!t.empty())
    t += ':';
  t += name;
}

static void handle_foffload(const char *arg) {
  // An argument that starts with a dash holds options only. Otherwise the part before the first
  // "=" names targets: "default=-O2" has the target list "default" and the options "-O2".
  bool dashed = arg[0] == '-';
  const char *eq = strchr(arg, '=');
  if (!dashed) {
    if (!*arg)
      return;
    size_t targets_length = eq ? static_cast<size_t>(eq - arg) : strlen(arg);
    if (targets_length) {
      std::string targets(arg, targets_length);
      const char *p = targets.c_str();
      for (;;) {
        const char *comma = strchr(p, ',');
        size_t n = comma ? static_cast<size_t>(comma - p) : strlen(p);
        std::string name(p, n);
        if (name == "default") {
          // "default" drops the targets gathered so far and goes on with the list, whereas
          // "disable" drops them and stops reading.
          cmdline.offload_targets.clear();
        } else if (name == "disable" || !check_offload_targets(p, n)) {
          cmdline.offload_targets.clear();
          break;
        } else if (!name.empty()) {
          add_offload_target(name);
        }
        if (!comma)
          break;
        p = comma + 1;
      }
    }
  }
  // Arguments that carry options are passed on whole as a -foffload-options= switch. "disable"
  // alone has neither a dash nor "=", so it adds no switch.
  if (dashed || eq)
    add_switch(option_concat("foffload-options=", arg, nullptr), nullptr, true,
               false);
}

static void handle_foffload_options(const char *arg) {
  // Options without a target list have no names to check. The switch itself is recorded by
  // driver_handle_option after this returns, whatever was found here.
  if (arg[0] == '-')
    return;
  const char *eq = strchr(arg, '=');
  if (!eq) {
    error_at_location(UNKNOWN_LOCATION,
                      "%<=%>options missing after %<-foffload-options=%>target");
    return;
  }
  std::string targets(arg, eq);
  // The result is ignored because check_offload_targets has already given the error; the remaining
  // names are still checked.
  for_each_comma_piece(targets.c_str(), [](const char *p, size_t n) {
    check_offload_targets(p, n);
  });
}

static void set_source_date_epoch() {
  // A value set by the user wins. Otherwise the present time is fixed once in the environment, so
  // that programs started later inherit the same time stamp and two compiles being compared do not
  // differ by the clock.
  if (getenv("SOURCE_DATE_EPOCH"))
    return;
  time_t now = time(nullptr);
  char text[32];
  // A clock that fails or lies before 1970 gives "0", as the value is written without a sign.
  if (now == static_cast<time_t>(-1) || now < 0)
    strcpy(text, "0");
  else
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(now));
  setenv("SOURCE_DATE_EPOCH", text, 0);
}

static void handle_compare_debug(const decoded_option *d) {
  if (d->canonical_count != 1)
    CMDLINE_CHECK_FAILED("driver_handle_option");
  const char *text;
  if (d->option_index == OPT_fcompare_debug) {
    // compare_debug is 1 for on and -1 for turned off by an option, while 0 means no option spoke.
    // The -1 keeps VEXEL_COMPARE_DEBUG from turning it on again and becomes 0 in
    // compare_debug_from_environment.
    if (d->value) {
      spec_env.compare_debug = 1;
      cmdline.compare_debug_opt = "-gtoggle";
      text = "fcompare-debug=-gtoggle";
    } else {
      spec_env.compare_debug = -1;
      cmdline.compare_debug_opt = nullptr;
      text = "fcompare-debug=";
    }
  } else {
    const char *a = d->arg ? d->arg : "";
    // "-fcompare-debug=-O0" keeps "-O0" as the option for the comparison, and an empty argument
    // turns the comparison off.
    if (*a) {
      spec_env.compare_debug = 1;
      cmdline.compare_debug_opt = a;
    } else {
      spec_env.compare_debug = -1;
      cmdline.compare_debug_opt = nullptr;
    }
    text = option_concat("fcompare-debug=", a, nullptr);
  }
  add_switch(text, nullptr, true, false);
  set_source_date_epoch();
}

// ---------------------------------------------------------------------------
// The driver's own options.

bool driver_handle_option(option_state *opts, option_state *opts_set,
                          const decoded_option *decoded, unsigned, int kind,
                          location_t loc, const option_handler_set *,
                          diagnostic_state *dc, void (*)()) {
  // The cases below write straight to the global option sets and driver_state, so a call for
  // another set of options would change the wrong one; it is stopped here.
  if (opts != &global_options || opts_set != &global_options_set ||
      kind != OPTION_KIND_UNSPECIFIED || loc != UNKNOWN_LOCATION ||
      dc != global_diagnostic_state)
    CMDLINE_CHECK_FAILED("driver_handle_option");

  driver_run_state &s = driver_state;
  const char *arg = decoded->arg;
  bool validated = false;

  // A case that breaks has its option recorded as a switch at the end; one that returns true
  // either needs no switch or has added its own. VALIDATED set to true means no spec has to accept
  // the switch for it to escape the unrecognized-option error.
  switch (decoded->option_index) {
  case OPT____:
    global_options.verbose_flag = 1;
    verbose_flag = true;
    ++cmdline.verbose_only_count;
    return true;

  case OPT__no_sysroot_suffix:
  case OPT_no_canonical_prefixes:
  case OPT_pass_exit_codes:
  case OPT_print_file_name_:
  case OPT_print_multi_directory:
  case OPT_print_multi_lib:
  case OPT_print_multi_os_directory:
  case OPT_print_multiarch:
  case OPT_print_prog_name_:
  case OPT_print_search_dirs:
  case OPT_print_sysroot:
  case OPT_print_sysroot_headers_suffix:
  case OPT_time:
  case OPT_wrapper:
    return true;

  case OPT__completion_:
    s.completion = arg;
    validated = true;
    break;

  case OPT__help:
    s.print_help_list = true;
    // Help, target help and version words also go to the assembler and the linker, so that those
    // programs print their parts too.
    append_assembler_word("--help", 6);
    append_linker_word("--help", 6);
    break;

  case OPT__help_:
    s.print_help_level = 2;
    break;

  case OPT__target_help:
    s.print_help_level = 1;
    append_assembler_word("--target-help", 13);
    append_linker_word("--target-help", 13);
    break;

  case OPT__version:
    cmdline.print_version = true;
    append_assembler_word("--version", 9);
    append_linker_word("--version", 9);
    break;

  case OPT__sysroot_:
    spec_env.target_system_root = arg;
    spec_env.target_system_root_changed = true;
    validated = true;
    break;

  case OPT_B: {
    std::string dir = arg;
    // A slash is added only when the argument names a directory. Anything else is kept as written,
    // so a plain prefix such as "arm-" can still be joined to a program's name.
    if (!dir.empty() && dir.back() != '/' && path_is_directory(arg, false))
      dir += '/';
    insert_prefix(&exec_prefixes, dir.c_str(), nullptr, 0, 0, false);
    insert_prefix(&startfile_prefixes, dir.c_str(), nullptr, 0, 0, false);
    insert_prefix(&include_prefixes, dir.c_str(), nullptr, 0, 0, false);
    validated = true;
    break;
  }

  case OPT_E:
    spec_env.preprocess_only = true;
    break;

  case OPT_L:
    // "-L dir" and "-Ldir" both end up as the single switch "Ldir". Returning here keeps the
    // option from being recorded a second time in its decoded form.
    add_switch(option_concat("L", arg, nullptr), nullptr, true, false);
    return true;

  case OPT_F:
    add_switch(option_concat("F", arg, nullptr), nullptr, true, false);
    return true;

  case OPT_Wa_:
    for_each_comma_piece(arg, append_assembler_word);
    return true;

  case OPT_Wp_:
    for_each_comma_piece(arg, append_preprocessor_word);
    return true;

  case OPT_Wl_:
    // Linker words are stored as inputs of language "*", which keeps their place among the object
    // files and libraries: "a.o -Wl,-z,now b.o" gives a.o, -z, now, b.o. Each piece is copied
    // because it has no terminator and the input list keeps only the pointer.
    for_each_comma_piece(arg, [](const char *p, size_t n) {
      char *word = option_obstack_alloc(n + 1);
      memcpy(word, p, n);
      word[n] = '\0';
      add_input_file(word, "*");
    });
    return true;

  case OPT_Xassembler:
    append_assembler_word(arg, strlen(arg));
    return true;

  case OPT_Xpreprocessor:
    append_preprocessor_word(arg, strlen(arg));
    return true;

  case OPT_Xlinker:
    add_input_file(arg, "*");
    return true;

  case OPT_l:
    add_input_file(option_concat("-l", arg, nullptr), "*");
    return true;

  case OPT_dumpbase:
    cmdline.dumpbase = arg;
    // The document file takes the base name whichever option came first.
    if (diagnostic_current_output_format == DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE)
      json_output_set_base_name(arg);
    else if (diagnostic_current_output_format ==
             DIAGNOSTICS_OUTPUT_FORMAT_SARIF_FILE)
      sarif_output_set_base_name(arg);
    break;

  case OPT_dumpbase_ext:
    cmdline.dumpbase_ext = arg;
    break;

  case OPT_dumpdir:
    cmdline.dumpdir = arg;
    // -save-temps= sets this flag again, so of the two options the later one decides.
    cmdline.save_temps_overrides_dumpdir = false;
    break;

  case OPT_dumpversion:
  case OPT_dumpfullversion:
    // The -dump queries exit at once, so options after them are not looked at, while errors from
    // earlier ones have already been given.
    printf("%s\n", version_text);
    exit(0);

  case OPT_dumpmachine:
    printf("%s\n", target_machine);
    exit(0);

  case OPT_dumpspecs:
    print_dumpspecs();
    exit(0);

  case OPT_fcompare_debug:
  case OPT_fcompare_debug_:
    handle_compare_debug(decoded);
    return true;

  case OPT_fcompare_debug_second:
    cmdline.compare_debug_second = true;
    break;

  case OPT_fdiagnostics_color_:
    // Takes effect at once, so it also governs messages about options further along the line.
    diagnostic_setup_colors(dc, static_cast<int>(decoded->value));
    break;

  case OPT_fdiagnostics_urls_:
    diagnostic_url_format_init(dc, static_cast<int>(decoded->value));
    break;

  case OPT_fdiagnostics_format_:
    // Uses the base name known so far; a -dumpbase that comes later corrects it in its own case
    // above.
    diagnostic_output_format_init(
        dc, cmdline.dumpbase ? cmdline.dumpbase : global_options.dump_base_name,
        static_cast<int>(decoded->value));
    break;

  case OPT_foffload_options_:
    handle_foffload_options(arg);
    break;

  case OPT_foffload_:
    handle_foffload(arg);
    return true;

  case OPT_fuse_ld_bfd:
    cmdline.use_ld = ".bfd";
    break;

  case OPT_fuse_ld_gold:
    cmdline.use_ld = ".gold";
    break;

  case OPT_fuse_ld_mold:
    cmdline.use_ld = ".mold";
    break;

  case OPT_fwpa:
    global_options.flag_wpa = "";
    global_options_set.flag_wpa = "";
    break;

  case OPT_o:
    s.have_o = true;
    cmdline.output_file = arg;
    // Always recorded as two words, even when written "-ofile". record_switch copies the
    // one-element array, so passing the address of decoded->arg is enough.
    record_switch("-o", 1, &decoded->arg, false, true);
    return true;

  case OPT_print_libvexel_file_name:
    global_options.print_file_name = "libvexel.a";
    return true;

  case OPT_save_temps:
    // Plain -save-temps does not override a more exact choice made earlier: after -save-temps=obj
    // the value stays 3.
    if (!spec_env.save_temps)
      spec_env.save_temps = 2;
    validated = true;
    break;

  case OPT_save_temps_:
    if (strcmp(arg, "cwd") == 0)
      spec_env.save_temps = 1;
    else if (strcmp(arg, "obj") == 0 || strcmp(arg, "object") == 0)
      spec_env.save_temps = 3;
    else
      fatal_error(UNKNOWN_LOCATION, "%qs is an unknown %<-save-temps%> option",
                  decoded->as_written);
    cmdline.save_temps_overrides_dumpdir = true;
    break;

  case OPT_pipe:
    // Provisional: process_command takes it back with a warning when temporary files are to be
    // saved.
    spec_env.use_pipes = true;
    validated = true;
    break;

  case OPT_pie:
  case OPT_shared_libvexel:
  case OPT_static_libvexel:
  case OPT_static_libofortran:
  case OPT_static_libom2:
  case OPT_static_libphobos:
  case OPT_static_libq128math:
  case OPT_static_libvexstd__:
    validated = true;
    break;

  case OPT_specs_:
    cmdline.user_specs_files.push_back(arg);
    validated = true;
    break;

  case OPT_time_:
    // With several -time= options the last file is used and the earlier ones are closed. Opening
    // in append mode keeps the times of previous runs.
    if (cmdline.report_times_to_file)
      fclose(cmdline.report_times_to_file);
    cmdline.report_times_to_file = fopen(arg, "a");
    return true;

  case OPT_x:
    if (strcmp(arg, "none") == 0) {
      cmdline.spec_lang = nullptr;
    } else {
      cmdline.spec_lang = arg;
      // Remembers how many inputs came before this -x. If the count is still the same at the end,
      // the option had nothing to act on: "a.c -x c" gives 1 and 1 and is warned about, "-x c a.c"
      // gives 0 and 1 and is not.
      cmdline.last_language_n_infiles = s.n_infiles;
    }
    return true;

  default:
    break;
  }

  record_decoded_switch(decoded, validated, true);
  return true;
}

// ---------------------------------------------------------------------------
// process_command.

static bool has_option(const decoded_option *options, unsigned count,
                       unsigned index) {
  // Entry 0 is the program's name, so the search starts at 1, as do the other loops over decoded
  // options.
  for (unsigned i = 1; i < count; ++i)
    if (options[i].option_index == index)
      return true;
  return false;
}

static void compare_debug_from_environment() {
  if (spec_env.compare_debug == 0) {
    const char *value = env.getenv("VEXEL_COMPARE_DEBUG");
    // A value starting with a dash is itself the option for the comparison. Any other value except
    // "0" or an empty one means the default: "1" selects -gtoggle. The codes 2 and 3 last only
    // until step 17 of process_command.
    if (value && value[0] == '-') {
      spec_env.compare_debug = 2;
      cmdline.compare_debug_opt = value;
    } else if (value && *value && strcmp(value, "0") != 0) {
      spec_env.compare_debug = 3;
      cmdline.compare_debug_opt = "-gtoggle";
    }
  }
  if (spec_env.compare_debug == -1) {
    // Both places that set -1 also clear the option, so one that is still set here means the two
    // have come apart.
    if (cmdline.compare_debug_opt)
      CMDLINE_CHECK_FAILED("process_command");
    spec_env.compare_debug = 0;
  }
}

static option_handler_set driver_handlers;

void fill_driver_handler_set(option_handler_set *handlers) {
  *handlers = option_handler_set{};
  // These two callbacks take the options none of the three handlers is meant for. handler_count
  // must match the number of entries filled in below.
  handlers->unrecognized_callback = keep_unknown_option;
  handlers->wrong_language_callback = report_wrong_language_option;
  handlers->handler_count = 3;
  handlers->handlers[0] = {driver_handle_option, FLAG_DRIVER};
  handlers->handlers[1] = {common_handle_option, FLAG_COMMON};
  handlers->handlers[2] = {target_handle_option, FLAG_TARGET};
}

// COUNT and OPTIONS are both input and output, as the language step may replace the array and its
// length. The list returned belongs to driver_state and moves if another input is added.
input_file_entry *process_command(unsigned *count, decoded_option **options,
                                  const char *argv0) {
  driver_run_state &s = driver_state;

  // 1-3. Where the driver lies decides where its programs are.
  if (const char *prefix = env.getenv("VEXEL_EXEC_PREFIX"))
    vexel_exec_prefix = must_strdup(prefix);
  // Looked up ahead of the main option loop, because the prefixes are needed before any option is
  // handled.
  cmdline.relocate = has_option(*options, *count, OPT_no_canonical_prefixes)
                         ? relocate_prefix_keep_links
                         : relocate_prefix;
  // A heap copy rather than the literal, so that a relocated path can replace it and the old one
  // be freed.
  standard_exec_prefix = must_strdup("/usr/libexec/vexel/");
  if (vexel_exec_prefix) {
    // The relocation works from a program's path, so a program name is added to the directory
    // taken from the environment.
    std::string program = std::string(vexel_exec_prefix) + "vexel";
    if (char *moved = cmdline.relocate(program.c_str(), "/usr/lib/vexel/",
                                       "/usr/libexec/vexel/")) {
      free(standard_exec_prefix);
      standard_exec_prefix = moved;
    }
  } else {
    vexel_exec_prefix = cmdline.relocate(argv0, "/usr/bin/", "/usr/lib/vexel/");
    if (char *moved =
            cmdline.relocate(argv0, "/usr/bin/", "/usr/libexec/vexel/")) {
      free(standard_exec_prefix);
      standard_exec_prefix = moved;
    }
    // Only a prefix worked out here is exported; one that came from VEXEL_EXEC_PREFIX is in the
    // environment already.
    if (vexel_exec_prefix)
      export_exec_prefix(vexel_exec_prefix);
  }

  // 4. The language's own rewriting of the options.
  adjust_language_arguments(options, count, &s.added_libraries);

  // 5. The installation's own directories.
  if (vexel_exec_prefix) {
    // Cuts the prefix down to the installation root: "/usr/lib/vexel/" has 15 characters and the
    // tail 11, which leaves the 4 of "/usr". A prefix that is nothing but the tail keeps its full
    // length, as the root would otherwise be empty.
    size_t len = strlen(vexel_exec_prefix);
    static const char tail[] = "/lib/vexel/";
    size_t tail_len = sizeof tail - 1;
    if (len > tail_len && strcmp(vexel_exec_prefix + len - tail_len, tail) == 0)
      len -= tail_len;
    set_standard_prefix(vexel_exec_prefix, len);
    insert_prefix(&exec_prefixes, standard_exec_prefix, "VEXEL", 1, 0, false);
    insert_prefix(&startfile_prefixes, vexel_exec_prefix, "VEXEL", 1, 0, false);
  }

  // 6-7. Directories from the environment.
  add_colon_list_prefixes(env.getenv("COMPILER_PATH"), &exec_prefixes,
                          &include_prefixes, false);
  add_colon_list_prefixes(env.getenv("LIBRARY_PATH"), &startfile_prefixes,
                          nullptr, true);
  add_colon_list_prefixes(env.getenv("LPATH"), &startfile_prefixes, nullptr,
                          true);

  // 8.
  cmdline.last_language_n_infiles = -1;
  if (has_option(*options, *count, OPT_E) ||
      has_option(*options, *count, OPT_S) || has_option(*options, *count, OPT_c))
    s.compile_only = true;

  // 9. Every option, in order.
  option_handler_set &handlers = driver_handlers;
  fill_driver_handler_set(&handlers);
  // Read only now, since adjust_language_arguments above may have put another array in its place.
  const decoded_option *decoded = *options;
  for (unsigned i = 1; i < *count; ++i) {
    if (decoded[i].option_index == OPTION_INPUT_FILE) {
      // Each input takes the language in force at its place on the line, so a later -x does not
      // reach back to it.
      add_input_file(decoded[i].arg, cmdline.spec_lang);
      continue;
    }
    read_cmdline_option(&global_options, &global_options_set, &decoded[i],
                        UNKNOWN_LOCATION, FLAG_DRIVER, &handlers,
                        global_diagnostic_state);
  }
  verbose_flag = global_options.verbose_flag != 0;
  s.pass_exit_codes = global_options.pass_exit_codes != 0;

  // 10.
  if (global_options.flag_gtoggle) {
    // Flips debug information: any level becomes 0, and 0 becomes 2. It waits until every option
    // has been read, so the place of -gtoggle among the -g options does not matter.
    option_extra_state *x = option_extras(&global_options);
    x->debug_info_level = x->debug_info_level ? 0 : 2;
  }

  // 11. Output and dump names.
  settle_output_names();

  // 12.
  if (spec_env.save_temps && spec_env.use_pipes) {
    warning_at_location(UNKNOWN_LOCATION, 0,
                        "%<-pipe%> ignored because %<-save-temps%> specified");
    spec_env.use_pipes = false;
  }

  // 13.
  compare_debug_from_environment();

  // 14. The standard directories, when the driver's location gave none.
  if (!vexel_exec_prefix) {
    // Used when neither the environment nor the driver's own path gave a prefix, so that the fixed
    // installation directories are still searched.
    insert_prefix(&exec_prefixes, "/usr/libexec/vexel/", "VEXEL", 1, 1, false);
    insert_prefix(&exec_prefixes, "/usr/libexec/vexel/", "OBJTOOLS", 1, 2,
                  false);
    insert_prefix(&exec_prefixes, "/usr/lib/vexel/", "OBJTOOLS", 1, 2, false);
    insert_prefix(&startfile_prefixes, "/usr/lib/vexel/", "OBJTOOLS", 1, 1,
                  false);
  }

  // 15. The binary tools' directory beside the compiler's.
  std::string tooldir = vexel_exec_prefix ? vexel_exec_prefix : "/usr/lib/vexel/";
  // The four steps up undo version, machine, "vexel" and "lib", so "/usr/lib/vexel/" leads to
  // "/usr/armv7-sorvik-linux-musleabihf/", with bin/ for programs and lib/ for start files.
  tooldir += machine_dir_suffix;
  tooldir += "../../../../";
  tooldir += target_machine;
  tooldir += "/";
  insert_prefix(&exec_prefixes, (tooldir + "bin/").c_str(), "OBJTOOLS", 1, 0,
                false);
  insert_prefix(&startfile_prefixes, (tooldir + "lib/").c_str(), "OBJTOOLS", 1,
                0, true);

  // 16.
  if (s.n_infiles > 0 && s.n_infiles == cmdline.last_language_n_infiles &&
      cmdline.spec_lang)
    warning_at_location(UNKNOWN_LOCATION, 0,
                        "%<-x %s%> after last input file has no effect",
                        cmdline.spec_lang);

  // 17.
  if (spec_env.compare_debug == 2 || spec_env.compare_debug == 3) {
    // A request from the environment becomes an ordinary switch here, after which it looks the
    // same as one given on the command line.
    add_switch(option_concat("fcompare-debug=", cmdline.compare_debug_opt,
                             nullptr),
               nullptr, true, false);
    spec_env.compare_debug = 1;
  }

  // 18. Help without inputs still runs the compiler, which prints its part.
  if (s.n_infiles == 0 &&
      (s.print_help_list || cmdline.print_version || s.print_help_level))
    add_input_file("help-dummy", "c");
  // COUNT includes the program's name, so "vexel --help --version" has a count of 3 and 2 help
  // flags. The test below then holds, as it does for "vexel -v", where nothing is compiled.
  unsigned help_flags = (s.print_help_list ? 1u : 0u) +
                        (cmdline.print_version ? 1u : 0u);

  // 19.
  cmdline.undefined_env_allowed =
      (verbose_flag && *count == 2) || *count == help_flags + 1;

  // 20. Terminating entries.
  if (!s.infiles)
    add_input_file(nullptr, nullptr), s.n_infiles = 0;
  // Adding an entry and setting the count back to 0 leaves an allocated but empty table, so later
  // code need not handle a null pointer.
  if (!switches) {
    add_switch(nullptr, nullptr, false, false);
    n_switches = 0;
  }

  install_prefix_hooks();
  spec_env.export_collected_options = export_collect_options;
  return s.infiles;
}

// ---------------------------------------------------------------------------
// Switches that neither a handler nor a spec accepted.

void compiler_driver::report_unrecognized_options() {
  // Goes by the validated mark alone, whatever the known mark says, and reports every such switch
  // instead of stopping at the first. The formats put back the dash that record_switch left off.
  for (int i = 0; i < n_switches; ++i) {
    if (switches[i].validated)
      continue;
    const char *hint = option_suggestions.suggest_option(switches[i].text);
    if (hint)
      error_at_location(UNKNOWN_LOCATION,
                        "unrecognized command-line option %<-%s%>; did you "
                        "mean %<-%s%>?",
                        switches[i].text, hint);
    else
      error_at_location(UNKNOWN_LOCATION,
                        "unrecognized command-line option %<-%s%>",
                        switches[i].text);
  }
}
