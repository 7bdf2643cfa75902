// Spec functions: the handlers that %:name(arguments) calls from a spec, and
// the table that maps the names to them.  A handler gets the words that the
// expansion of its argument text produced and returns a text (the empty text
// means true and adds nothing) or null (false).
#pragma once

#include "vexel/vexel-spec-expand.h"

#include <string>

// The table in lookup order (first match wins), ended by an empty row.
extern const spec_function_entry driver_spec_functions[];

// Makes the spec engine call the driver's functions.
void install_spec_functions();

// Driver state that the spec functions read and other modules own.  Hooks
// left null fall back to the plain behaviour noted beside them.
struct spec_function_environment {
  // -dumpbase-ext text, or null.
  const char *dump_base_ext = nullptr;
  // %:getenv may name an unset variable (a run that only answers queries).
  bool allow_undefined_env = false;
  // Extra options of the compare-debug second compilation.
  const char *compare_debug_opt = nullptr;

  // Reads an environment variable (default: the process environment).
  const char *(*read_env)(const char *name) = nullptr;
  // New full path of a readable file in the start-file prefixes, multilib
  // directories included, or null (default: spec_env.find_start_file).
  char *(*find_startfile)(const char *name) = nullptr;
  // New full path of a readable file in the include prefixes, or null
  // (default: not found).
  char *(*find_include)(const char *name) = nullptr;

  // Option-state values: the selected sanitizers, the sanitizers that trap,
  // the debug-information level and the DWARF version (defaults: none,
  // none, 0 and the option state's DWARF version).
  unsigned (*sanitize_flags)() = nullptr;
  unsigned (*sanitize_trap_flags)() = nullptr;
  int (*debug_info_level)() = nullptr;
  int (*dwarf_version)() = nullptr;
};

extern spec_function_environment specfn_env;

// New full path of a readable file in the start-file prefixes (multilib
// directories included), or null: how spec files and the functions that read
// or name files find them.
char *find_startfile_for_specs(const char *name);

// Sanitizer bits the spec functions test.
enum sanitizer_bits : unsigned {
  SANITIZE_ADDRESS = 0x1,
  SANITIZE_USER_ADDRESS = 0x2,
  SANITIZE_KERNEL_ADDRESS = 0x4,
  SANITIZE_THREAD = 0x8,
  SANITIZE_LEAK = 0x10,
  SANITIZE_UNDEFINED_BITS = 0x3ffffe0,  // 0x20 through 0x2000000
  SANITIZE_USER_HWADDRESS = 0x20000000,
  SANITIZE_KERNEL_HWADDRESS = 0x40000000,
};

// The final-insns dump names of the first (0) and the second (1) run of
// -fcompare-debug, set by %:compare-debug-dump-opt (owned texts, or null).
extern char *compare_debug_dump_name[2];
void forget_compare_debug_dump_names();

// Negative, zero or positive as version text a sorts before, equal to or
// after b; both must be dotted decimal numbers without leading zeros.
int compare_version_strings(const char *a, const char *b);

// Quotes a text for a spec: blanks, tabs, newlines, "|", "%" and "\" get a
// "\" in front; the empty text becomes the empty-argument directive.
std::string quote_spec_text(const char *text);

// The handlers.
const char *getenv_spec_function(int argc, const char **argv);
const char *if_exists_spec_function(int argc, const char **argv);
const char *if_exists_else_spec_function(int argc, const char **argv);
const char *if_exists_then_else_spec_function(int argc, const char **argv);
const char *sanitize_spec_function(int argc, const char **argv);
const char *replace_outfile_spec_function(int argc, const char **argv);
const char *remove_outfile_spec_function(int argc, const char **argv);
const char *version_compare_spec_function(int argc, const char **argv);
const char *include_spec_function(int argc, const char **argv);
const char *find_file_spec_function(int argc, const char **argv);
const char *find_plugindir_spec_function(int argc, const char **argv);
const char *print_asm_header_spec_function(int argc, const char **argv);
const char *compare_debug_dump_opt_spec_function(int argc, const char **argv);
const char *compare_debug_self_opt_spec_function(int argc, const char **argv);
const char *pass_through_libs_spec_func(int argc, const char **argv);
const char *dumps_spec_func(int argc, const char **argv);
const char *greater_than_spec_func(int argc, const char **argv);
const char *debug_level_greater_than_spec_func(int argc, const char **argv);
const char *dwarf_version_greater_than_spec_func(int argc, const char **argv);
const char *find_fortran_preinclude_file(int argc, const char **argv);
// local_cpu_detect, with its results kept for the run.
const char *native_cpu_spec_function(int argc, const char **argv);
