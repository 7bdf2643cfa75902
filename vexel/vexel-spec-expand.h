// The spec language: expansion of spec texts into the argument vectors of
// the commands the driver runs, the switch tests of brace groups and the
// marking of the switches that the specs name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct compiler_entry;

// Set by the command-line processing when -v is given.
extern bool verbose_flag;

// Walks the directories of one search list, calling `callback` with each
// directory (ending in "/") and `info`.
typedef void (*prefix_callback)(const char *directory, void *info);
typedef void (*prefix_walker)(prefix_callback callback, void *info);

// Driver state that the expansion reads but other modules own: the
// command-line processing, the output and dump names, the multilib choice
// and the search lists fill it.  Hooks left null do nothing.
struct spec_environment {
  bool preprocess_only = false;  // -E given
  bool use_pipes = false;        // -pipe in effect
  int save_temps = 0;            // 0 none, 1 cwd, 2 plain, 3 obj
  int compare_debug = 0;         // negative in the second compilation

  // Dump and output names.
  const char *dump_dir = nullptr;
  bool dump_dir_trailing_dash_added = false;
  const char *output_base = nullptr;  // set when -o names the output base
  const char *dump_base = nullptr;    // names response files under -save-temps

  // Multilib and system-root choices.
  const char *multilib_dir = nullptr;
  const char *multilib_os_dir = nullptr;
  const char *multiarch_dir = nullptr;
  const char *target_system_root = nullptr;
  const char *target_sysroot_suffix = nullptr;
  const char *target_sysroot_hdrs_suffix = nullptr;
  bool target_system_root_changed = false;  // --sysroot= given
  // VEXEL_EXEC_PREFIX followed by the machine suffix, when set.
  const char *program_prefix = nullptr;

  // Words for the phase programs: -Xlinker and %x{...} (%X), -Wa, and
  // -Xassembler (%Y), -Wp, and -Xpreprocessor (%Z).
  std::vector<std::string> linker_options;
  std::vector<std::string> assembler_options;
  std::vector<std::string> preprocessor_options;

  // Full path of a readable file in the start-file search list, or the
  // empty string when not found (%s and %T).
  std::string (*find_start_file)(const char *name) = nullptr;
  // The start-file directories with their multilib suffixes (%D) and the
  // include directories (%I).
  prefix_walker walk_startfile_dirs = nullptr;
  prefix_walker walk_include_dirs = nullptr;
  // Makes a new temporary file ending in `suffix` and returns its name
  // (owned by the caller).
  char *(*make_temp_file)(const char *suffix) = nullptr;
  // Exports COLLECT_VEXEL_OPTIONS before each command list.
  void (*export_collected_options)() = nullptr;
  // Runs the command held by spec_argv (a pipeline has "|" elements) and
  // returns its status.
  int (*execute)() = nullptr;
};

extern spec_environment spec_env;

// The command being built: finished arguments, a pipeline being one vector
// with "|" elements.  The texts stay valid for the whole run.
extern std::vector<const char *> spec_argv;
// Set when a command read its input from the previous one's "|".
extern bool spec_input_from_pipe;
// Depth of spec-function argument processing: no command may run inside it.
extern int processing_spec_function;

// Spec-function call interface.  A handler gets the arguments that the
// expansion of the argument text produced and returns a text (empty means
// true and adds nothing) or null (false).
typedef const char *(*spec_function_handler)(int argc, const char **argv);
struct spec_function_entry {
  const char *name;
  spec_function_handler handler;
};
// The table, in lookup order, ended by a row with a null name.
extern const spec_function_entry *spec_function_table;

// Expansion entries.
int do_spec_1(const char *spec, int in_switch, const char *soft_matched_part);
int expand_spec(const char *spec, const char *soft_matched_part);
int run_spec(const char *spec);
// Runs what expansion left pending: drops a trailing "|", exports the
// collected options and executes a non-empty vector.
int run_accumulated_command();
// `p` is just after "{"; returns just after the closing "}", or null when
// the body failed.
const char *expand_braced_spec(const char *p);
void emit_switch(int index, bool omit_first_word);
const char *validate_spec_switches(const char *p, bool user_spec,
                                   bool braced);
void expand_spec_list(const std::vector<std::string> &list);
// The input that %i, %b, %B and the suffix tests refer to.
void set_current_input(const char *name);
// Forgets the current input's base name (the link step has none).
void clear_current_input_basename();

// Argument state that the temporary-name and response-file code shares.
void finish_argument();
void push_argument(const char *text, bool delete_always,
                   bool delete_on_failure);

// Information for emit_prefix_argument, the callback of %D.
struct prefix_argument_info {
  const char *option;
  const char *append;
  size_t append_length;
  bool absolute_only;
  bool separate_options;
};
void emit_prefix_argument(const char *directory, void *info);

// Marks the switches named by every spec the driver holds: compiler rows,
// named specs and the link command.
void validate_all_switches();
