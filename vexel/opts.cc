// Option state: the option obstack, initialisation of the state record from
// its image, the accessors that read an option's variable, and the language
// hooks of this C-family driver.
#include "vexel/opts.h"

#include "support/must-alloc.h"
#include "support/obstack.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#define OPTS_CHECK_FAILED(fn) internal_check_failed("vexel/opts", __LINE__, fn)

const char *const lang_names[LANG_COUNT] = {
    "Ada", "AdaSCIL", "AdaWhy", "C",        "C++",  "D",      "Fortran",
    "Go",  "LTO",     "LTODump", "Modula-2", "ObjC", "ObjC++", "Rust"};

option_state global_options;
option_state global_options_set;

static obstack option_obstack;
static bool option_obstack_ready;

static void *option_chunk_alloc(size_t size) { return must_malloc(size); }
static void option_chunk_free(void *block) { free(block); }

// Repeated calls return at once, so option_obstack_alloc can call this on each allocation and keep
// the strings already built. A second real initialisation would lose track of them.
void init_option_obstack() {
  if (option_obstack_ready)
    return;
  obstack_init_sized(&option_obstack, 0x10000, 0, option_chunk_alloc,
                     option_chunk_free);
  option_obstack_ready = true;
}

bool option_obstack_begun() { return option_obstack_ready; }

char *option_obstack_alloc(size_t size) {
  init_option_obstack();
  return static_cast<char *>(obstack_new_object(&option_obstack, size));
}

// The argument list must end with a null pointer, because both walks stop there; a null FIRST
// gives an empty string. The first walk adds up the lengths and the second copies: "-f", "no-",
// "x" total 6 bytes, so 7 are allocated with the terminator.
const char *option_concat(const char *first, ...) {
  size_t total = 0;
  va_list ap;
  va_start(ap, first);
  for (const char *s = first; s; s = va_arg(ap, const char *))
    total += strlen(s);
  va_end(ap);
  char *result = option_obstack_alloc(total + 1);
  char *p = result;
  va_start(ap, first);
  for (const char *s = first; s; s = va_arg(ap, const char *)) {
    size_t n = strlen(s);
    memcpy(p, s, n);
    p += n;
  }
  va_end(ap);
  *p = '\0';
  return result;
}

// Callers must have run init_option_obstack first. OPTS_SET may be null; otherwise it is zeroed,
// which records no option as set explicitly. The target hook runs last, so it sees the defaults
// stored here and may replace them.
void init_options_struct(option_state *opts, option_state *opts_set) {
  if (!option_obstack_ready)
    OPTS_CHECK_FAILED("init_options_struct");
  *opts = option_state_image;
  if (opts_set)
    memset(static_cast<void *>(opts_set), 0, sizeof *opts_set);
  // Plain "char" is unsigned on this target, enums are shortened only when
  // the ABI asks for it (2: decided by the target), and the target's own
  // defaults give the flags word and the unwind-table choice.
  opts->flag_signed_char = 0;
  opts->flag_short_enums = 2;
  opts->target_flags = targetm_common.default_target_flags;
  opts->flag_unwind_tables = targetm_common.unwind_tables_default;
  if (targetm_common.init_struct)
    targetm_common.init_struct(opts);
}

void *option_variable_address(size_t row, option_state *opts) {
  const option_descriptor &o = option_table[row];
  if (!o.has_variable())
    return nullptr;
  return reinterpret_cast<char *>(opts) + o.variable_offset;
}

const void *option_variable_address(size_t row, const option_state *opts) {
  const option_descriptor &o = option_table[row];
  if (!o.has_variable())
    return nullptr;
  return reinterpret_cast<const char *>(opts) + o.variable_offset;
}

// Answers 1 for on, 0 for off and -1 where that question has no answer: no variable, or a string,
// enum or deferred row. A negative plain integer also gives -1.
int option_state_value(size_t row, unsigned lang_mask,
                       const option_state *opts) {
  const option_descriptor &o = option_table[row];
  // A row tied to languages counts as off unless it shares one with LANG_MASK or is common. Rows
  // without language bits go on to the variable.
  if ((o.flags & LANG_ALL) && !(o.flags & (lang_mask | FLAG_COMMON)))
    return 0;
  const void *var = option_variable_address(row, opts);
  if (!var)
    return -1;
  switch (o.kind) {
  case VAR_integer: {
    int64_t v = o.host_wide_int() ? *static_cast<const int64_t *>(var)
                                  : *static_cast<const int *>(var);
    return v == 0 ? 0 : v > 0 ? 1 : -1;
  }
  case VAR_equal: {
    int64_t v = o.host_wide_int() ? *static_cast<const int64_t *>(var)
                                  : static_cast<int64_t>(*static_cast<const int *>(var));
    return v == o.variable_value;
  }
  // Example with variable_value 2: a variable of 6 has the bit, so this gives 0 and VAR_bit_set
  // gives 1; a variable of 4 gives the reverse.
  case VAR_bit_clear:
    return (*static_cast<const int *>(var) & o.variable_value) == 0;
  case VAR_bit_set:
    return (*static_cast<const int *>(var) & o.variable_value) != 0;
  case VAR_size: {
    int64_t v = o.host_wide_int() ? *static_cast<const int64_t *>(var)
                                  : *static_cast<const int *>(var);
    // Here -1 alone reads as off, so a size of 0 counts as on.
    return v != -1;
  }
  case VAR_string:
  case VAR_enum:
  case VAR_deferred:
    return -1;
  }
  return -1;
}

bool option_value_bytes(const option_state *opts, size_t row,
                        option_value_bytes_result *out) {
  // OUT->data points at this static for bit rows, so the next call for such a row overwrites the
  // earlier result.
  static unsigned char truth;
  const option_descriptor &o = option_table[row];
  const void *var = option_variable_address(row, opts);
  if (!var)
    return false;
  switch (o.kind) {
  case VAR_bit_set:
  case VAR_bit_clear:
    // With LANG_ALL the language test cannot turn the row away, and the variable exists, so the
    // result is 0 or 1.
    truth = static_cast<unsigned char>(option_state_value(row, LANG_ALL, opts));
    out->data = &truth;
    out->size = 1;
    return true;
  case VAR_string: {
    const char *s = *static_cast<const char *const *>(var);
    // A null string yields the same single zero byte as an empty one.
    if (!s)
      s = "";
    out->data = s;
    out->size = strlen(s) + 1;
    return true;
  }
  case VAR_enum:
    out->data = var;
    out->size = static_cast<size_t>(option_enum_table[o.enum_index].variable_size);
    return true;
  case VAR_deferred:
    return false;
  default:
    out->data = var;
    out->size = o.host_wide_int() ? 8 : 4;
    return true;
  }
}

void read_decoded_options(const decoded_option *options, unsigned count,
                          unsigned lang_mask,
                          const option_handler_set *handlers,
                          diagnostic_state *dc) {
  for (unsigned i = 1; i < count; ++i) {
    if (options[i].option_index == OPTION_INPUT_FILE)
      continue;
    read_cmdline_option(&global_options, &global_options_set, &options[i],
                        UNKNOWN_LOCATION, lang_mask, handlers, dc);
  }
}

// Objective-C inputs need the shared companion library unless the user asked
// for the static one.
void adjust_language_arguments(decoded_option **options, unsigned *count,
                               int *) {
  bool objc_input = false;
  for (unsigned i = 1; i < *count; ++i) {
    const decoded_option &d = (*options)[i];
    if (d.option_index == OPT_static || d.option_index == OPT_static_libvexel)
      return;
    if (d.option_index == OPTION_INPUT_FILE && d.arg) {
      size_t n = strlen(d.arg);
      // The lengths require a character before the suffix: "a.m" counts, a bare ".m" does not.
      if ((n >= 3 && strcmp(d.arg + n - 2, ".m") == 0) ||
          (n >= 4 && strcmp(d.arg + n - 3, ".mi") == 0))
        objc_input = true;
    }
  }
  if (!objc_input)
    return;
  // The array grows by replacement: the old one is freed below, so *OPTIONS must come from malloc
  // and pointers into it become stale. The copy is shallow, so strings are shared with the old
  // entries.
  decoded_option *grown = static_cast<decoded_option *>(
      must_malloc((*count + 1) * sizeof(decoded_option)));
  memcpy(grown, *options, *count * sizeof(decoded_option));
  generate_option(OPT_shared_libvexel, nullptr, 1, FLAG_DRIVER, &grown[*count]);
  free(*options);
  *options = grown;
  ++*count;
}

int language_pre_link_hook() { return 0; }
