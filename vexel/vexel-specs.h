// Named specs, the built-in spec texts, the link command and the compiler
// table that maps input suffixes and language names to the spec compiling
// them.
#pragma once

#include <cstddef>

// One named spec.
struct spec_entry {
  const char *name;
  // The entry's own text; entries created at run time always use it.
  const char *text;
  // Where the current text lives: a fixed text variable for a built-in
  // spec (the expansion reads some of those directly), else &text.
  const char **holder;
  spec_entry *next;
  size_t name_length;
  bool user_defined;   // set from a user spec file
  bool allocated;      // *holder is owned and freed when replaced
  const char *default_text;
};

// One row of the compiler table.
struct compiler_entry {
  // ".c", "-" (standard input) or "@" followed by a language name.
  const char *suffix;
  // The spec; "@lang" is an alias of another row, "#Name" a language whose
  // compiler is not installed.
  const char *spec;
  // Preprocessing spec used by %C instead of the cpp spec, or null.
  const char *cpp_spec;
  int combinable;
  int needs_preprocessing;
};

// The fixed text variables of the built-in named specs, in table order.
enum static_spec_id {
  SPEC_ASM,
  SPEC_ASM_DEBUG,
  SPEC_ASM_DEBUG_OPTION,
  SPEC_ASM_FINAL,
  SPEC_ASM_OPTIONS,
  SPEC_INVOKE_AS,
  SPEC_CPP,
  SPEC_CPP_OPTIONS,
  SPEC_CPP_DEBUG_OPTIONS,
  SPEC_CPP_UNIQUE_OPTIONS,
  SPEC_TRAD_CAPABLE_CPP,
  SPEC_VEXCOMP,
  SPEC_VEXCOMP_OPTIONS,
  SPEC_VEXCOMPXX,
  SPEC_LINK_VEXEL_C_SEQUENCE,
  SPEC_LINK_SSP,
  SPEC_ENDFILE,
  SPEC_LINK,
  SPEC_LIB,
  SPEC_LINK_YOMP,
  SPEC_LIBVEXEL,
  SPEC_STARTFILE,
  SPEC_CROSS_COMPILE,
  SPEC_VERSION,
  SPEC_MULTILIB,
  SPEC_MULTILIB_DEFAULTS,
  SPEC_MULTILIB_EXTRA,
  SPEC_MULTILIB_MATCHES,
  SPEC_MULTILIB_EXCLUSIONS,
  SPEC_MULTILIB_OPTIONS,
  SPEC_MULTILIB_REUSE,
  SPEC_LINKER,
  SPEC_LINKER_PLUGIN_FILE,
  SPEC_LTO_WRAPPER,
  SPEC_LTO_VEXEL,
  SPEC_POST_LINK,
  SPEC_LINK_LIBVEXEL,
  SPEC_MD_EXEC_PREFIX,
  SPEC_MD_STARTFILE_PREFIX,
  SPEC_MD_STARTFILE_PREFIX_1,
  SPEC_STARTFILE_PREFIX_SPEC,
  SPEC_SYSROOT_SPEC,
  SPEC_SYSROOT_SUFFIX_SPEC,
  SPEC_SYSROOT_HDRS_SUFFIX_SPEC,
  SPEC_SELF_SPEC,
  STATIC_SPEC_COUNT
};

// Names of the built-in named specs, indexed by static_spec_id.
extern const char *const static_spec_names[STATIC_SPEC_COUNT];

// Current texts of the built-in named specs, indexed by static_spec_id.
extern const char *static_spec_text[STATIC_SPEC_COUNT];
inline const char *static_spec(static_spec_id id) {
  return static_spec_text[id];
}

// The link command spec (not an entry of the spec list).
extern const char *link_command_spec;

// Head of the spec list; null until define_spec or load_builtin_specs.
extern spec_entry *specs;

// Machine directories below the installation's library directories.
extern const char *machine_suffix;       // target/version/
extern const char *just_machine_suffix;  // target/

// The driver's version, as the version spec holds it.
extern const char driver_version[];

// The built-in compiler table and the writable copy in use (rows plus an
// empty terminating row; n_compilers counts the rows).
constexpr int BUILTIN_COMPILER_COUNT = 105;
extern const compiler_entry builtin_compilers[BUILTIN_COMPILER_COUNT + 1];
extern compiler_entry *compilers;
extern int n_compilers;

// Configure-time defaults: {option name, value} pairs.
struct configure_default {
  const char *name;
  const char *value;
};
constexpr int CONFIGURE_DEFAULT_COUNT = 8;
extern const configure_default configure_defaults[CONFIGURE_DEFAULT_COUNT];

// Copies the built-in compiler table into the writable table.
void copy_builtin_compiler_table();

// Defines or changes a named spec; a text "+ ..." appends to the old text.
void define_spec(const char *name, const char *text, bool user_defined);
// Replaces the text of the built-in spec whose text variable is `holder`.
void set_static_spec(const char **holder, const char *text, bool allocated);
// First entry of the list named by the `length` bytes at `name`, or null.
spec_entry *find_spec(const char *name, size_t length);
// Links the built-in and extra specs and completes the libvexel and link
// texts.  Prints "Using built-in specs." under -v.
void load_builtin_specs();
// The runtime-library selection text for one library pair, as new text.
char *compose_runtime_library_spec(const char *static_name,
                                   const char *eh_name);

// The compiler row for an input, or null (linker inputs, unknown
// suffixes, unknown languages; the last is reported).
const compiler_entry *find_compiler_for_input(const char *name,
                                              size_t name_length,
                                              const char *language);

// Prints every spec of the list and the link command in the -dumpspecs
// format, loading the built-in specs first when none is defined.
void print_dumpspecs();
