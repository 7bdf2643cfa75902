// The common option handler and its implications, and the parsers of the
// option arguments that have a small language of their own.
#include "vexel/opts-handlers.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic.h"
#include "vexel/opt-suggestions.h"
#include "vexel/pretty-print.h"
#include "vexel/spellcheck.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/resource.h>

// Applies decoded command-line options to an option state and derives the settings they imply.
// common_handle_option switches on the option's table row, sends arguments with their own small
// syntax to the parsers above it, then passes the same option to common_handle_option_auto, which
// walks an implication table. Values go either to the variable a row owns, through the small get
// and set helpers, or to a side record that option_extras finds by the address of the state. A
// second state, opts_set, tells which options were given explicitly, so that many derived defaults
// give way to them. The struct-debug levels, the help arguments and the prefix-map flag are
// globals shared by every state.
#define HANDLERS_CHECK_FAILED(fn) internal_check_failed("vexel/opts", __LINE__, fn)

// Collects the arguments of "--help=" in the order they are handled; the pointers are pushed as
// they come, without a copy.
vec<const char *> *help_option_arguments;
bool flag_canon_prefix_map;
// First index is the usage (0 for "dfn:", 1 for "dir:", 2 for "ind:"), second the class (0 for
// "ord:", 1 for "gen:"). Values run from 0 for "none" to 3 for "any", and
// parse_struct_debug_option keeps writing to the same table on each use.
int struct_debug_levels[3][2];

// ---------------------------------------------------------------------------
// Fields that no row names, one record per option state.

namespace {

// Ties a side record to the address of its option state. The address is the only key, so a state
// that is copied or moved elsewhere gets a different record.
struct extras_slot {
  const option_state *owner;
  option_extra_state *record;
};
// The first extras_count entries are in use. The array is grown by one entry whenever a new state
// is seen and is searched linearly, which suits a handful of states.
extras_slot *extras_slots;
unsigned extras_count;

}  // namespace

// Finds the side record of a state, or makes a zeroed one on first use, so callers read zero and
// null defaults without a separate set-up step. Even a plain query such as ctf_debuginfo_p can
// therefore add a slot.
option_extra_state *option_extras(const option_state *opts) {
  for (unsigned i = 0; i < extras_count; ++i)
    if (extras_slots[i].owner == opts)
      return extras_slots[i].record;
  extras_slots = static_cast<extras_slot *>(
      must_realloc(extras_slots, (extras_count + 1) * sizeof(extras_slot)));
  // The record is allocated apart from the slot array. Growing the array may move the slots but
  // not the records, so a pointer returned earlier stays good; set_debug_level holds two of them
  // at once.
  option_extra_state *record =
      static_cast<option_extra_state *>(must_calloc(1, sizeof *record));
  extras_slots[extras_count++] = {opts, record};
  return record;
}

// Resets the record in place and keeps its slot, so pointers from earlier option_extras calls
// remain usable and now read as defaults. A state that has no record is left without one.
void clear_option_extras(const option_state *opts) {
  for (unsigned i = 0; i < extras_count; ++i) {
    if (extras_slots[i].owner != opts)
      continue;
    option_extra_state *r = extras_slots[i].record;
    // The lists have to go before the memset, which overwrites the only pointers the record has to
    // them.
    vec_free(r->excluded_files);
    vec_free(r->excluded_functions);
    vec_free(r->ignored_attributes);
    memset(static_cast<void *>(r), 0, sizeof *r);
    return;
  }
}

// ---------------------------------------------------------------------------
// Option variables by row.

namespace {

bool row_is_wide(size_t row) { return option_table[row].host_wide_int(); }

// Reads a row's variable as a number whatever its kind. Rows without a variable read as 0, and
// string and deferred rows read as 1 when their pointer is non-null, so the result can be used as
// an "is it on" test.
int64_t get_var(const option_state *opts, size_t row) {
  const void *var = option_variable_address(row, opts);
  if (!var)
    return 0;
  const option_descriptor &o = option_table[row];
  if (o.kind == VAR_string || o.kind == VAR_deferred)
    return *static_cast<const void *const *>(var) != nullptr;
  if (o.kind == VAR_bit_set)
    return (*static_cast<const int *>(var) & o.variable_value) != 0;
  // The sense is inverted: the option is on while its bit is clear. With variable_value 4, a word
  // of 5 reads as 0 and a word of 1 reads as 1.
  if (o.kind == VAR_bit_clear)
    return (*static_cast<const int *>(var) & o.variable_value) == 0;
  // The variable must be read at its declared width; reading an int through an int64_t pointer
  // would pick up the bytes next to it.
  return row_is_wide(row) ? *static_cast<const int64_t *>(var)
                          : *static_cast<const int *>(var);
}

// Stores VALUE straight into the row's variable; rows without one keep
// nothing.
void set_var(option_state *opts, size_t row, int64_t value) {
  // Only OPTS is written. Nothing is marked in the explicitly-set state, so a value stored here
  // still counts as a default for later set_if_unset calls.
  void *var = option_variable_address(row, opts);
  if (!var)
    return;
  const option_descriptor &o = option_table[row];
  switch (o.kind) {
  case VAR_string:
  case VAR_deferred:
    HANDLERS_CHECK_FAILED("set_var");
  case VAR_bit_set:
  case VAR_bit_clear: {
    int &word = *static_cast<int *>(var);
    // For a bit-clear row a value of 0 sets the bit and a nonzero value removes it, the mirror of
    // what get_var reads back.
    bool on = o.kind == VAR_bit_set ? value != 0 : value == 0;
    if (on)
      word |= static_cast<int>(o.variable_value);
    else
      word &= ~static_cast<int>(o.variable_value);
    break;
  }
  default:
    if (row_is_wide(row))
      *static_cast<int64_t *>(var) = value;
    else
      *static_cast<int *>(var) = static_cast<int>(value);
  }
}

// Stores the pointer itself, so TEXT has to outlive the option state; callers with short-lived
// text pass it through copy_on_obstack first. Rows that are not plain strings are left alone.
void set_string_var(option_state *opts, size_t row, const char *text) {
  void *var = option_variable_address(row, opts);
  if (var && option_table[row].kind == VAR_string)
    *static_cast<const char **>(var) = text;
}

// With a null OPTS_SET nothing counts as explicit, which makes set_if_unset write unconditionally.
bool was_set(size_t row, const option_state *opts_set) {
  return opts_set && option_explicitly_set(row, opts_set);
}

// Gives a derived default that yields to the user: the value is dropped if the row was set
// explicitly, whether that happened to turn it on or off.
void set_if_unset(option_state *opts, const option_state *opts_set,
                  size_t row, int64_t value) {
  if (!was_set(row, opts_set))
    set_var(opts, row, value);
}

// Puts a copy, terminator included, in the option obstack. No caller here frees it, so it can be
// stored in an option variable or handed on as an option argument.
char *copy_on_obstack(const char *text) {
  size_t n = strlen(text);
  char *copy = option_obstack_alloc(n + 1);
  memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sanitizer lists.

const sanitizer_option_row sanitizer_opts[] = {
    {"address", 0x3, 7, true, false},
    {"hwaddress", 0x30000000, 9, true, false},
    {"kernel-address", 0x5, 14, true, false},
    {"kernel-hwaddress", 0x50000000, 16, true, false},
    {"pointer-compare", 0x4000000, 15, true, false},
    {"pointer-subtract", 0x8000000, 16, true, false},
    {"thread", 0x8, 6, false, false},
    {"leak", 0x10, 4, false, false},
    {"shift", 0x60, 5, true, true},
    {"shift-base", 0x20, 10, true, true},
    {"shift-exponent", 0x40, 14, true, true},
    {"integer-divide-by-zero", 0x80, 22, true, true},
    {"undefined", 0x37e7fe0, 9, true, true},
    {"unreachable", 0x100, 11, false, true},
    {"vla-bound", 0x200, 9, true, true},
    {"return", 0x800, 6, false, true},
    {"null", 0x400, 4, true, true},
    {"signed-integer-overflow", 0x1000, 23, true, true},
    {"bool", 0x2000, 4, true, true},
    {"enum", 0x4000, 4, true, true},
    {"float-divide-by-zero", 0x8000, 20, true, true},
    {"float-cast-overflow", 0x10000, 19, true, true},
    {"bounds", 0x20000, 6, true, true},
    {"bounds-strict", 0x820000, 13, true, true},
    {"alignment", 0x40000, 9, true, true},
    {"nonnull-attribute", 0x80000, 17, true, true},
    {"returns-nonnull-attribute", 0x100000, 25, true, true},
    {"object-size", 0x200000, 11, true, true},
    {"vptr", 0x400000, 4, true, false},
    {"pointer-overflow", 0x1000000, 16, true, true},
    {"builtin", 0x2000000, 7, true, true},
    {"shadow-call-stack", 0x80000000u, 17, false, false},
    {"all", 0xffffffffu, 3, true, true},
    {nullptr, 0, 0, false, false}};

namespace {

// The sanitizer bits the handler itself tests (the row table above has all).
const unsigned SANITIZE_ADDRESS_BIT = 1, SANITIZE_USER_ADDRESS = 2,
               SANITIZE_KERNEL_ADDRESS = 4, SANITIZE_VPTR = 0x400000,
               SANITIZE_KERNEL_HWADDRESS = 0x40000000;

// Whether a sanitizer row may be offered as a suggestion for the option.
bool sanitizer_row_allowed(const sanitizer_option_row &r, size_t row,
                           int value) {
  // A bare "-fsanitize=" may suggest any name when removing, but not "all" when adding, since
  // parse_sanitizer_list rejects that spelling.
  if (row == OPT_fsanitize_)
    return value == 0 || strcmp(r.name, "all") != 0;
  // Removing a sanitizer from the recover or trap set is valid for every row, so the capability
  // columns matter only when adding.
  if (value == 0)
    return true;
  if (row == OPT_fsanitize_recover_)
    return r.can_recover;
  return r.can_trap;
}

}  // namespace

// Folds a comma-separated list into BITS and returns the result; the caller stores it back, so
// repeated options accumulate from left to right. VALUE 0 means the "no-" form and clears bits. An
// unknown name leaves the bits as they were and the rest of the list is still processed.
unsigned parse_sanitizer_list(const char *text, location_t loc, size_t row,
                              unsigned bits, int value, bool complain) {
  // Completes the option name in the messages, so one text serves "-fsanitize=",
  // "-fsanitize-recover=" and "-fsanitize-trap=".
  const char *suffix = row == OPT_fsanitize_recover_ ? "-recover"
                       : row == OPT_fsanitize_trap_  ? "-trap"
                                                     : "";
  const char *p = text;
  while (*p) {
    const char *comma = strchr(p, ',');
    size_t len = comma ? static_cast<size_t>(comma - p) : strlen(p);
    // Empty elements are skipped without a message, so "address,,leak" reads like "address,leak".
    if (len == 0) {
      p = comma ? comma + 1 : p + len;
      continue;
    }
    const sanitizer_option_row *found = nullptr;
    // The element is not null-terminated, so the length is compared before the bytes. That also
    // keeps "shift" from matching the start of "shift-base".
    for (const sanitizer_option_row *r = sanitizer_opts; r->name; ++r)
      if (r->length == len && memcmp(r->name, p, len) == 0) {
        found = r;
        break;
      }
    if (!found) {
      if (complain) {
        // Only names that would make sense for this option and direction are offered; with
        // "-fsanitize-recover=", for instance, "thread" is not a candidate because its row cannot
        // recover.
        std::vector<const char *> allowed;
        for (const sanitizer_option_row *r = sanitizer_opts; r->name; ++r)
          if (sanitizer_row_allowed(*r, row, value))
            allowed.push_back(r->name);
        // The spelling search takes a null-terminated string, while P still runs on to the end of
        // the whole list.
        std::string element(p, len);
        const char *hint = find_closest_string(element.c_str(), allowed.data(),
                                               allowed.size());
        if (hint)
          error_at_location(loc,
                            "unrecognized argument to %<-f%ssanitize%s=%> "
                            "option: %q.*s; did you mean %qs?",
                            value ? "" : "no-", suffix, static_cast<int>(len),
                            p, hint);
        else
          error_at_location(loc,
                            "unrecognized argument to %<-f%ssanitize%s=%> "
                            "option: %q.*s",
                            value ? "" : "no-", suffix, static_cast<int>(len),
                            p);
      }
    } else if (value == 0) {
      // Example: with address and kernel-address both on the bits are 0x7. Removing "address"
      // (0x3) leaves 0x4, and since that kernel bit still needs the shared bit, the result becomes
      // 0x5, which is the kernel-address row.
      bits &= ~found->flag;
      // The shared address bits stay while either address kind remains.
      if (bits & (SANITIZE_USER_ADDRESS | SANITIZE_KERNEL_ADDRESS))
        bits |= SANITIZE_ADDRESS_BIT;
    } else if (found->flag == 0xffffffffu) {
      // "all" is narrowed to what the option can take. The recover mask leaves out thread, leak,
      // unreachable, return and shadow-call-stack, the rows marked as unable to recover; the trap
      // mask spans only bits 0x20 to 0x2000000, so it has no address, thread or leak bits.
      if (row == OPT_fsanitize_recover_)
        bits |= 0x7ffff6e7u;
      else if (row == OPT_fsanitize_trap_)
        bits |= 0x3ffffe0u;
      else if (complain)
        error_at_location(loc, "%<-fsanitize=all%> option is not valid");
    } else if (row == OPT_fsanitize_recover_ &&
               strcmp(found->name, "undefined") == 0) {
      // The row's own value is 0x37e7fe0. The mask used here lacks 0x900, that is unreachable
      // (0x100) and return (0x800), which cannot recover.
      bits |= 0x37e76e0u;
    } else if (row == OPT_fsanitize_trap_ && found->flag == SANITIZE_VPTR) {
      error_at_location(loc, "%<-fsanitize-trap=%s%> is not supported",
                        "vptr");
    } else {
      bits |= found->flag;
    }
    p = comma ? comma + 1 : p + len;
  }
  return bits;
}

namespace {

// Returns the first row that is fully enabled in STATE_BITS and contains all of BITS, or null.
// Table order decides between candidates: for bit 0x20, a state of 0x60 gives "shift", while a
// state of 0x20 gives "shift-base" because only half of "shift" is on.
const sanitizer_option_row *sanitizer_row_covering(unsigned state_bits,
                                                   unsigned bits) {
  for (const sanitizer_option_row *r = sanitizer_opts; r->name; ++r)
    if ((r->flag & state_bits) == r->flag && (r->flag & bits) == bits)
      return r;
  return nullptr;
}

}  // namespace

// Reports an error when the state has bits from both LEFT and RIGHT, and names an enabled row for
// each side. With state 0xb, LEFT 0x3 and RIGHT 0x8, the message names "address" and "thread".
void report_conflicting_sanitizer_options(option_state *opts, location_t loc,
                                          unsigned left, unsigned right) {
  unsigned state = option_extras(opts)->flag_sanitize;
  unsigned l = state & left, r = state & right;
  if (!l || !r)
    return;
  const sanitizer_option_row *lrow = sanitizer_row_covering(state, l);
  const sanitizer_option_row *rrow = sanitizer_row_covering(state, r);
  // The enabled bits of a side must fit within one enabled row. A LEFT or RIGHT mask that spans
  // unrelated sanitizers can break this and end in the internal error.
  if (!lrow || !rrow)
    HANDLERS_CHECK_FAILED("report_conflicting_sanitizer_options");
  error_at_location(loc, "%<-fsanitize=%s%> is incompatible with %<-fsanitize=%s%>",
                    lrow->name, rrow->name);
}

// The name depends on what is enabled in OPTS, not on BITS alone; the result is null when no
// enabled row contains all of BITS.
const char *sanitizer_name_of(const option_state *opts, unsigned bits) {
  const sanitizer_option_row *r =
      sanitizer_row_covering(option_extras(opts)->flag_sanitize, bits);
  return r ? r->name : nullptr;
}

// Turns the sanitizer names of an attribute into a fresh bit set. Unlike parse_sanitizer_list it
// starts from zero, has no "no-" form and only warns about an unknown name, then goes on with the
// next one.
unsigned parse_sanitizer_attribute_list(const char *text) {
  unsigned bits = 0;
  // strtok_r writes terminators into its input, so it works on a copy. It also treats a run of
  // commas as one separator, so empty names do not turn up.
  char *copy = must_strdup(text);
  char *save = nullptr;
  for (char *tok = strtok_r(copy, ",", &save); tok;
       tok = strtok_r(nullptr, ",", &save)) {
    const sanitizer_option_row *found = nullptr;
    for (const sanitizer_option_row *r = sanitizer_opts; r->name; ++r)
      if (strcmp(r->name, tok) == 0) {
        found = r;
        break;
      }
    if (!found) {
      warning_at_input_location(OPT_Wattributes,
                                "%qs attribute directive ignored", tok);
      continue;
    }
    // "undefined" here also takes in float-divide-by-zero (0x8000), float-cast-overflow (0x10000)
    // and the 0x800000 bit of bounds-strict, none of which are in the row's own 0x37e7fe0.
    bits |= found->flag;
    if (strcmp(found->name, "undefined") == 0)
      bits |= 0x818000u;
  }
  free(copy);
  return bits;
}

// ---------------------------------------------------------------------------
// Debug formats and levels.

namespace {

// Entry i names the format whose bit is 1 << i, with entry 0 for the empty set. debug_set_names
// and set_debug_level index it that way, so the order must follow the format bits.
const char *const debug_type_names[] = {"none", "dwarf-2", "vms", "ctf",
                                        "btf"};

// A plain non-negative integer, or -1.
int64_t plain_integer(const char *text) {
  int error = 0;
  uint64_t v = parse_integral_argument(text, &error, false);
  if (error || v > static_cast<uint64_t>(INT64_MAX))
    return -1;
  return static_cast<int64_t>(v);
}

}  // namespace

// Converts a set with at most one format into its index: 0 stays 0, and 8 gives 3. Two or more
// bits have no single index and stop with an internal error, so use debug_set_names for combined
// sets.
int debug_set_to_format(unsigned bits) {
  if (bits == 0)
    return 0;
  // Clearing the lowest set bit leaves something only if a second bit was set: 6 & 5 is 4, while 4
  // & 3 is 0.
  if (bits & (bits - 1))
    HANDLERS_CHECK_FAILED("debug_set_to_format");
  int index = __builtin_ctz(bits);
  if (index >= 6)
    HANDLERS_CHECK_FAILED("debug_set_to_format");
  return index;
}

int debug_set_count(unsigned bits) { return __builtin_popcount(bits); }

// Lists the formats in bit order, separated by spaces. A non-empty set is written into a static
// buffer that the next such call overwrites, so a caller that keeps the text must copy it.
const char *debug_set_names(unsigned bits) {
  static char buffer[25];
  if (bits == 0)
    return "none";
  buffer[0] = '\0';
  size_t used = 0;
  for (int i = 1; i <= 4; ++i) {
    if (!(bits & (1u << i)))
      continue;
    const char *name = debug_type_names[i];
    size_t n = strlen(name);
    size_t need = n + (used ? 1 : 0);
    // The >= keeps one byte for the terminator. The four names with three spaces take 19
    // characters, which fits the 25 bytes; a longer or additional name needs a new look at the
    // buffer size.
    if (used + need >= sizeof buffer)
      break;
    if (used)
      buffer[used++] = ' ';
    // Each copy includes the terminator, so the buffer is a valid string after every step and the
    // next separator simply overwrites it.
    memcpy(buffer + used, name, n + 1);
    used += n;
  }
  return buffer;
}

// Like the three queries after it, this looks only at global_options; dwarf_debuginfo_p is the one
// that takes a state.
bool btf_debuginfo_p() {
  return (option_extras(&global_options)->write_symbols & BTF_DEBUG) != 0;
}
bool btf_with_core_debuginfo_p() {
  return (option_extras(&global_options)->write_symbols & 32u) != 0;
}
bool ctf_debuginfo_p() {
  return (option_extras(&global_options)->write_symbols & CTF_DEBUG) != 0;
}
bool btf_or_ctf_debuginfo_p() {
  return (option_extras(&global_options)->write_symbols &
          (BTF_DEBUG | CTF_DEBUG)) != 0;
}
bool dwarf_debuginfo_p(const option_state *opts) {
  return (option_extras(opts)->write_symbols & DWARF2_DEBUG) != 0;
}

// Adds FORMAT to the selected debug formats, or replaces them, then applies the level in ARG.
// NO_DEBUG stands for a plain "-g", which asks for debug output without naming a format. OPTS_SET
// may be null; explicit choices are then not recorded and conflicts are not reported.
void set_debug_level(unsigned format, const char *arg, option_state *opts,
                     option_state *opts_set, location_t loc) {
  option_extra_state *x = option_extras(opts);
  option_extra_state *xs = opts_set ? option_extras(opts_set) : nullptr;
  unsigned &set = x->write_symbols;
  if (format == NO_DEBUG) {
    if (set == NO_DEBUG) {
      // The default choice is not recorded in OPTS_SET. After "-g" a later "-gvms" therefore sees
      // no prior explicit format and replaces DWARF without an error.
      set = DWARF2_DEBUG;
    } else if (set & (CTF_DEBUG | BTF_DEBUG)) {
      // CTF and BTF can accompany DWARF, so a plain "-g" adds it to them instead of replacing
      // them. With only VMS selected, "-g" leaves the format alone.
      set |= DWARF2_DEBUG;
      if (xs)
        xs->write_symbols |= DWARF2_DEBUG;
    }
  } else {
    // What was chosen explicitly before this call; it is compared below to tell a real conflict
    // from the replacement of a default.
    unsigned twin = xs ? xs->write_symbols : 0;
    // DWARF pairs with CTF here and with BTF in the next branch. CTF with BTF passes neither test,
    // so after "-gctf" a "-gbtf" reports a conflict and then becomes the sole format.
    if ((format == DWARF2_DEBUG || format == CTF_DEBUG) && set != 0 &&
        (set & ~(DWARF2_DEBUG | CTF_DEBUG)) == 0) {
      set |= format;
      if (xs)
        xs->write_symbols |= format;
    } else if ((format == DWARF2_DEBUG || format == BTF_DEBUG) && set != 0 &&
               (set & ~(DWARF2_DEBUG | BTF_DEBUG)) == 0) {
      set |= format;
      if (xs)
        xs->write_symbols |= format;
    } else {
      // Even after the error the new format wins, so the set stays one that the rest of the code
      // can handle.
      if (twin != 0 && set != 0 && twin != format && set != format)
        error_at_location(loc, "debug format %qs conflicts with prior selection",
                          debug_type_names[debug_set_to_format(format)]);
      set = format;
      if (xs)
        xs->write_symbols = format;
    }
  }

  // BTF takes no level. Returning here leaves debug_info_level untouched, and the "-gbtf" case in
  // common_handle_option raises it afterwards.
  if (format == BTF_DEBUG) {
    if (arg && *arg)
      error_at_location(loc, "unrecognized btf debug output level %qs", arg);
    return;
  }
  // Without an argument the general level is raised to 2 but not lowered, so "-g3 -g" stays at 3.
  // An explicit number is stored as given, so "-g3 -g1" ends at 1. CTF has its own level, which is
  // set to 2 outright.
  if (!arg || !*arg) {
    if (format == CTF_DEBUG)
      x->ctf_debug_info_level = 2;
    else if (x->debug_info_level < 2)
      x->debug_info_level = 2;
    return;
  }
  int64_t level = plain_integer(arg);
  if (level == -1)
    error_at_location(loc, "unrecognized debug output level %qs", arg);
  else if (level > 3)
    error_at_location(loc, "debug output level %qs is too high", arg);
  else if (format == CTF_DEBUG)
    x->ctf_debug_info_level = static_cast<int>(level);
  else
    x->debug_info_level = static_cast<int>(level);
}

// ---------------------------------------------------------------------------
// Other argument languages.

int parse_zero_call_used_regs(const char *text) {
  static const struct {
    const char *name;
    int value;
  } modes[] = {{"skip", 1},      {"used-gpr-arg", 0x1e}, {"used-gpr", 0x16},
               {"used-arg", 0x1a}, {"used", 0x12},       {"all-gpr-arg", 0x1c},
               {"all-gpr", 0x14}, {"all-arg", 0x18},     {"all", 0x10}};
  for (const auto &m : modes)
    if (strcmp(m.name, text) == 0)
      return m.value;
  error_at_input_location("unrecognized argument to %<-fzero-call-used-regs=%>: %qs",
                          text);
  return 0;
}

// Parses one to four numbers separated by colons, as in "16:8", and appends them to *VALUES. The
// vector should start out empty, since its whole length is checked, and the caller frees it on
// failure too, when it may hold the numbers read so far.
bool parse_alignment_values(const char *text, const char *name,
                            vec<int> **values, bool complain,
                            location_t loc) {
  char *copy = must_strdup(text);
  char *save = nullptr;
  for (char *tok = strtok_r(copy, ":", &save); tok;
       tok = strtok_r(nullptr, ":", &save)) {
    char *end;
    // strtol reports overflow only through errno and leaves it alone on success, so a stale value
    // would reject a good number.
    errno = 0;
    long v = strtol(tok, &end, 10);
    if (end == tok || *end || v < 0 || errno) {
      if (complain)
        error_at_location(loc, "invalid arguments for %<-falign-%s%> option: %qs",
                          name, text);
      free(copy);
      return false;
    }
    // Clamping keeps a number too large for int above the 65536 limit tested below. Where long has
    // 64 bits, a plain cast could turn 4294967296 into 0 and let it pass.
    vec_push(*values, v > INT_MAX ? INT_MAX : static_cast<int>(v));
  }
  free(copy);
  unsigned n = vec_length(*values);
  if (n < 1 || n > 4) {
    if (complain)
      error_at_location(loc,
                        "invalid number of arguments for %<-falign-%s%> "
                        "option: %qs",
                        name, text);
    return false;
  }
  for (unsigned i = 0; i < n; ++i)
    if ((**values)[i] > 65536) {
      if (complain)
        error_at_location(loc, "%<-falign-%s%> is not between 0 and %d", name,
                          65536);
      return false;
    }
  return true;
}

// Reports a bad alignment list and handles a leading 0. For "0" it sets *FLAG to 1 and *STRING to
// null; otherwise both keep what the caller put there, so they must be initialized before the
// call.
void check_alignment_argument(location_t loc, const char *text,
                              const char *name, int *flag,
                              const char **string) {
  vec<int> *values = nullptr;
  parse_alignment_values(text, name, &values, true, loc);
  if (vec_length(values) >= 1 && (*values)[0] == 0) {
    *flag = 1;
    *string = nullptr;
  }
  vec_free(values);
}

// Reads "COUNT" or "COUNT,START". "5,2" gives 5 and 2, and "5" gives a START of 0. Both must be at
// most 65535 and START may not exceed COUNT, so "2,5" is an error. A null TEXT yields two zeros
// and no message.
void parse_patchable_entry_argument(const char *text, bool complain,
                                    uint64_t *count, uint64_t *start) {
  *count = 0;
  *start = 0;
  if (!text)
    return;
  int error = 0;
  const char *comma = strchr(text, ',');
  if (comma) {
    // The number parser gets a string that ends at the comma, since TEXT itself continues with the
    // second part.
    std::string head(text, comma);
    *count = parse_integral_argument(head.c_str(), &error, false);
    int error2 = 0;
    *start = parse_integral_argument(comma + 1, &error2, false);
    error |= error2;
  } else {
    *count = parse_integral_argument(text, &error, false);
  }
  // A part that is not a number comes back as the largest value and so
  // fails the range check like any other bad count.
  if ((*count > 0xffff || *start > 0xffff || *start > *count) && complain)
    error_at_input_location("invalid arguments for %<-fpatchable-function-entry%>");
}

// Splits TEXT at commas, with "\\," standing for a literal comma: "a\\,b,c" gives "a,b" and "c".
// An empty item in the middle is kept, while an empty last one is dropped.
void add_comma_separated_to_vector(vec<const char *> **vector,
                                   const char *text) {
  // One allocation holds every item. Output is never longer than input, so OUT cannot run past the
  // copy, and the loop reads from TEXT rather than from the bytes being written.
  char *copy = must_strdup(text);
  char *item = copy;
  char *out = copy;
  for (const char *p = text; *p; ++p) {
    if (p[0] == '\\' && p[1] == ',') {
      *out++ = ',';
      ++p;
    } else if (*p == ',') {
      *out++ = '\0';
      vec_push(*vector, static_cast<const char *>(item));
      item = out;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
  // ITEM still equals COPY only when nothing was pushed. With an empty last item as well, no
  // vector entry points into the copy and it can be released.
  if (*item)
    vec_push(*vector, static_cast<const char *>(item));
  else if (item == copy)
    free(copy);
  // The items point into COPY, which stays for the life of the vector.
}

// Parses comma-separated specs of the form [dfn:|dir:|ind:][ord:|gen:]level and writes them to
// struct_debug_levels from left to right, so a later spec overrides an earlier one. The usage
// prefix has to come before the class prefix.
void parse_struct_debug_option(option_state *, location_t loc,
                               const char *text) {
  const char *spec = text;
  while (*spec) {
    // -1 means the prefix is absent and the level applies to every usage or class. "base" thus
    // fills all six cells, while "ind:base" fills the two for "ind:".
    int usage = -1, cls = -1;
    if (strncmp(spec, "dfn:", 4) == 0)
      usage = 0, spec += 4;
    else if (strncmp(spec, "dir:", 4) == 0)
      usage = 1, spec += 4;
    else if (strncmp(spec, "ind:", 4) == 0)
      usage = 2, spec += 4;
    if (strncmp(spec, "ord:", 4) == 0)
      cls = 0, spec += 4;
    else if (strncmp(spec, "gen:", 4) == 0)
      cls = 1, spec += 4;
    int level;
    if (strncmp(spec, "none", 4) == 0)
      level = 0, spec += 4;
    else if (strncmp(spec, "base", 4) == 0)
      level = 1, spec += 4;
    else if (strncmp(spec, "sys", 3) == 0)
      level = 2, spec += 3;
    else if (strncmp(spec, "any", 3) == 0)
      level = 3, spec += 3;
    else {
      error_at_location(loc,
                        "argument %qs to %<-femit-struct-debug-detailed%> not "
                        "recognized",
                        spec);
      // After an unknown level the spec counts as "any" and parsing resumes at the next comma, so
      // later specs are still checked.
      level = 3;
      const char *comma = strchr(spec, ',');
      spec = comma ? comma : spec + strlen(spec);
    }
    for (int u = 0; u < 3; ++u)
      for (int c = 0; c < 2; ++c)
        if ((usage < 0 || usage == u) && (cls < 0 || cls == c))
          struct_debug_levels[u][c] = level;
    // Only the start of the text was compared with a level name, so leftover characters, as in
    // "basex", show up here and end the parse.
    if (*spec == ',') {
      ++spec;
    } else if (*spec) {
      error_at_location(loc,
                        "argument %qs to %<-femit-struct-debug-detailed%> "
                        "unknown",
                        spec);
      break;
    }
  }
  // Checked once after all specs, because a single one may break the rule until a later one
  // restores it. "ind:sys,dir:any" is fine; "dir:none,ind:base" is not, with level 0 below level
  // 1.
  if (struct_debug_levels[1][0] < struct_debug_levels[2][0] ||
      struct_debug_levels[1][1] < struct_debug_levels[2][1])
    error_at_location(loc,
                        "%<-femit-struct-debug-detailed=dir:...%> must allow "
                        "at least as much as "
                        "%<-femit-struct-debug-detailed=ind:...%>");
}

// ---------------------------------------------------------------------------
// The common option handler.

namespace {

// Handles "-Werror=NAME" and its "no-" form by looking up "W" plus NAME as an option. A known
// warning is passed to control_warning_option as an error, or as a warning when VALUE is 0;
// unknown names and options that are not warnings only give a message.
void handle_werror_equals(option_state *opts, option_state *opts_set,
                          const char *arg, int64_t value, unsigned lang_mask,
                          location_t loc, const option_handler_set *handlers,
                          diagnostic_state *dc) {
  char *name = must_asprintf("W%s", arg);
  size_t row = find_option(name, lang_mask);
  // Must come before any use of option_table[row], since such a result is not a valid index.
  if (row == OPTION_UNRECOGNIZED || row >= OPTION_ROW_COUNT) {
    // "-Werror=" names a warning by its spelling without the dash; the hint
    // comes from every spelling a user could write.
    option_suggester suggester;
    const char *hint = suggester.suggest_option(name);
    if (hint)
      error_at_location(loc,
                        "%<-W%serror=%s%>: no option %<-%s%>; did you mean "
                        "%<-%s%>?",
                        value ? "" : "no-", arg, name, hint);
    else
      error_at_location(loc, "%<-W%serror=%s%>: no option %<-%s%>",
                        value ? "" : "no-", arg, name);
  } else if (!(option_table[row].flags & FLAG_WARNING)) {
    error_at_location(loc,
                      "%<-Werror=%s%>: %<-%s%> is not an option that controls "
                      "warnings",
                      arg, name);
  } else {
    const option_descriptor &o = option_table[row];
    // For "strict-aliasing=2" NAME is "Wstrict-aliasing=2" and the argument is what follows the
    // option text, "2". It is copied because NAME is freed at the end of this function.
    const char *joined_arg =
        o.joined() ? copy_on_obstack(name + o.text_length) : nullptr;
    control_warning_option(row, value ? DK_ERROR : DK_WARNING, joined_arg,
                           value != 0, loc, lang_mask, handlers, opts,
                           opts_set, dc);
  }
  free(name);
}

// Each character of the "-d" argument is a separate switch, so "-dAp" sets two dump flags. An
// unknown letter only gives a warning and the rest are still read.
void handle_d_letters(option_extra_state *x, const char *arg,
                      diagnostic_state *dc) {
  for (const char *p = arg; *p; ++p) {
    switch (*p) {
    case 'A':
      x->dump_flags |= DUMP_FLAG_A;
      break;
    case 'p':
      x->dump_flags |= DUMP_FLAG_P_LOWER;
      break;
    case 'x':
      x->dump_flags |= DUMP_FLAG_X;
      break;
    case 'a':
      x->dump_flags |= DUMP_FLAG_A_LOWER;
      break;
    case 'P':
      // The capital form includes the lower-case one, so 'P' sets both flags.
      x->dump_flags |= DUMP_FLAG_P | DUMP_FLAG_P_LOWER;
      break;
    // Accepted without any effect here, so they do not reach the warning below.
    case 'D':
    case 'I':
    case 'M':
    case 'N':
    case 'U':
      break;
    case 'H': {
      // Prepares the process to leave a core file: abort gets its default action back, the soft
      // core-size limit is raised to the hard limit, and the diagnostics state is told to abort on
      // an error. Failure to read or change the limit is fatal.
      signal(SIGABRT, SIG_DFL);
      struct rlimit limit;
      if (getrlimit(RLIMIT_CORE, &limit) != 0)
        fatal_error(UNKNOWN_LOCATION,
                    "getting core file size maximum limit: %m");
      limit.rlim_cur = limit.rlim_max;
      if (setrlimit(RLIMIT_CORE, &limit) != 0)
        fatal_error(UNKNOWN_LOCATION,
                    "setting core file size limit to maximum: %m");
      if (dc)
        dc->abort_on_error = true;
      break;
    }
    default:
      warning_at_location(UNKNOWN_LOCATION, 0,
                          "unrecognized vexel debugging option: %c", *p);
      break;
    }
  }
}

// VALUE 0 passes through as well, so the "no-" form turns these flags off unless they were given
// explicitly.
void handle_profile_generate(option_state *opts, option_state *opts_set,
                             int value) {
  set_if_unset(opts, opts_set, OPT_fprofile_arcs, value);
  set_if_unset(opts, opts_set, OPT_fprofile_values, value);
  set_if_unset(opts, opts_set, OPT_finline_functions, value);
  set_if_unset(opts, opts_set, OPT_fipa_bit_cp, value);
}

void handle_profile_use(option_state *opts, option_state *opts_set,
                        int value) {
  enable_profile_optimizations(opts, opts_set, value);
  set_if_unset(opts, opts_set, OPT_fprofile_reorder_functions, value);
  // Has to follow enable_profile_optimizations, which may have just switched OPT_fvpt on or off;
  // an earlier test would see the old value.
  if (get_var(opts, OPT_fvpt))
    set_if_unset(opts, opts_set, OPT_fdevirtualize_speculatively, 0);
}

void handle_auto_profile(option_state *opts, option_state *opts_set,
                         int value) {
  enable_profile_optimizations(opts, opts_set, value);
  set_if_unset(opts, opts_set, OPT_fprofile_correction, value);
}

// Rules of "-funsafe-math-optimizations".  No front end of this driver
// fixes any of these flags, so each applies.
void set_unsafe_math(option_state *opts, int value) {
  // "-ffast-math" is a different row, so the unsafe-math variable has to be written here along
  // with the flags that depend on it.
  set_var(opts, OPT_funsafe_math_optimizations, value);
  set_var(opts, OPT_ftrapping_math, !value);
  set_var(opts, OPT_fsigned_zeros, !value);
  set_var(opts, OPT_fassociative_math, value);
  set_var(opts, OPT_freciprocal_math, value);
}

}  // namespace

void enable_profile_optimizations(option_state *opts, option_state *opts_set,
                                  int value) {
  static const unsigned short first[] = {
      OPT_fbranch_probabilities, OPT_fprofile_values, OPT_funroll_loops,
      OPT_fpeel_loops,           OPT_ftracer,         OPT_fvpt,
      OPT_finline_functions,     OPT_fipa_cp};
  // Flags in this first list give way to an explicit setting, in either direction.
  for (unsigned short row : first)
    set_if_unset(opts, opts_set, row, value);
  // These two are only switched on. A VALUE of 0 leaves them as they are.
  if (value) {
    set_if_unset(opts, opts_set, OPT_fipa_cp_clone, 1);
    set_if_unset(opts, opts_set, OPT_fipa_bit_cp, 1);
  }
  static const unsigned short second[] = {
      OPT_fpredictive_commoning,  OPT_fsplit_loops,
      OPT_funswitch_loops,        OPT_fgcse_after_reload,
      OPT_ftree_loop_vectorize,   OPT_ftree_slp_vectorize,
      OPT_fversion_loops_for_strides};
  for (unsigned short row : second)
    set_var(opts, row, value);
  set_var(opts, OPT_fvect_cost_model_, -1);
  static const unsigned short third[] = {
      OPT_ftree_loop_distribute_patterns, OPT_floop_interchange,
      OPT_floop_unroll_and_jam, OPT_ftree_loop_distribution};
  for (unsigned short row : third)
    set_var(opts, row, value);
}

// Optional. While it is null, help requests print nothing here but still set exit_after_options.
print_specific_help_fn print_specific_help_hook;

namespace {

void print_help(unsigned include, unsigned exclude, unsigned any,
                option_state *opts, unsigned lang_mask) {
  if (print_specific_help_hook)
    print_specific_help_hook(include, exclude, any, opts, lang_mask);
}

}  // namespace

// Applies one decoded option to OPTS. DC may be null, in which case the settings kept there are
// skipped. A true result means the option was handled, even if its argument drew an error; false
// means this form is not accepted, and the implied options are then not processed.
bool common_handle_option(option_state *opts, option_state *opts_set,
                          const decoded_option *decoded, unsigned lang_mask,
                          int kind, location_t loc,
                          const option_handler_set *handlers,
                          diagnostic_state *dc,
                          void (*target_override_hook)()) {
  if (decoded->canonical_count > 2)
    HANDLERS_CHECK_FAILED("common_handle_option");
  size_t row = decoded->option_index;
  const char *arg = decoded->arg;
  int64_t value64 = decoded->value;
  int value = static_cast<int>(value64);
  option_extra_state *x = option_extras(opts);
  // The driver runs this handler too, with a mask of exactly FLAG_DRIVER; the help, version and
  // some warning cases then do nothing.
  bool driver_only = lang_mask == FLAG_DRIVER;

  switch (row) {
  case OPT__help:
    if (driver_only)
      break;
    // Runs before any help is printed, so changes it makes to the options can show up in the
    // listing.
    if (target_override_hook)
      target_override_hook();
    {
      // Undocumented options are left out of the listing unless "-v" or "-Wextra" was already on
      // when "--help" is handled.
      unsigned undocumented =
          get_var(opts, OPT_v) || get_var(opts, OPT_Wextra) ? 0
                                                            : FLAG_UNDOCUMENTED;
      // One pass per language shows options of that language alone by excluding the other language
      // bits. The call after the loop passes the languages as the "any" mask instead, and the last
      // loop goes through the option classes.
      for (unsigned i = 0; i < LANG_COUNT; ++i)
        print_help(1u << i, (LANG_ALL & ~(1u << i)) | undocumented,
                            0, opts, lang_mask);
      print_help(0, undocumented, LANG_ALL, opts, lang_mask);
      static const unsigned classes[] = {FLAG_PARAMS, FLAG_WARNING,
                                         FLAG_OPTIMIZATION, FLAG_TARGET,
                                         FLAG_COMMON};
      for (unsigned c : classes)
        print_help(c, undocumented, 0, opts, lang_mask);
    }
    opts->exit_after_options = 1;
    break;
  case OPT__target_help:
    if (driver_only)
      break;
    if (target_override_hook)
      target_override_hook();
    print_help(FLAG_TARGET, 0, 0, opts, lang_mask);
    opts->exit_after_options = 1;
    break;
  case OPT__version:
    if (driver_only)
      break;
    opts->exit_after_options = 1;
    break;
  case OPT__help_:
    vec_push(help_option_arguments, arg);
    opts->exit_after_options = 1;
    break;
  case OPT__completion_:
    break;

  // Diagnostics settings.
  case OPT_fdiagnostics_color_:
    if (dc)
      diagnostic_setup_colors(dc, value);
    break;
  case OPT_fdiagnostics_urls_:
    if (dc)
      diagnostic_url_format_init(dc, value);
    break;
  case OPT_fdiagnostics_format_:
    if (dc) {
      // The output base name prefers an explicit dump base and falls back on the main input's
      // name, so the options that set those must be handled earlier to have an effect.
      const char *base = opts->dump_base_name ? opts->dump_base_name
                                              : x->main_input_basename;
      diagnostic_output_format_init(dc, base, value);
    }
    break;
  case OPT_fdiagnostics_column_origin_:
    if (dc)
      dc->column_origin = value;
    break;
  case OPT_fdiagnostics_column_unit_:
    if (dc)
      dc->column_unit = value;
    break;
  case OPT_fdiagnostics_escape_format_:
    if (dc)
      dc->escape_format = value;
    break;
  case OPT_fdiagnostics_minimum_margin_width_:
    if (dc)
      dc->min_margin_width = value;
    break;
  case OPT_fdiagnostics_parseable_fixits:
    if (dc)
      dc->extra_output_kind = value ? 1 : 0;
    break;
  case OPT_fdiagnostics_path_format_:
    if (dc)
      dc->path_format = value;
    break;
  case OPT_fdiagnostics_show_caret:
    if (dc)
      dc->show_caret = value != 0;
    break;
  case OPT_fdiagnostics_show_cwe:
    if (dc)
      dc->show_cwe = value != 0;
    break;
  case OPT_fdiagnostics_show_labels:
    if (dc)
      dc->show_labels = value != 0;
    break;
  case OPT_fdiagnostics_show_line_numbers:
    if (dc)
      dc->show_line_numbers = value != 0;
    break;
  case OPT_fdiagnostics_show_option:
    if (dc)
      dc->show_option_requested = value != 0;
    break;
  case OPT_fdiagnostics_show_path_depths:
    if (dc)
      dc->show_path_depths = value != 0;
    break;
  case OPT_fdiagnostics_show_rules:
    if (dc)
      dc->show_rules = value != 0;
    break;
  case OPT_fdiagnostics_show_location_:
    if (dc && dc->printer)
      dc->printer->rule = static_cast<prefixing_rule>(value);
    break;
  case OPT_fmessage_length_:
    if (dc) {
      if (dc->printer)
        pp_set_line_cutoff(dc->printer, value);
      diagnostic_set_caret_width_limit(dc, value);
    }
    break;
  case OPT_fmax_errors_:
    if (dc)
      dc->max_errors = value;
    break;
  case OPT_ftabstop_:
    // Widths outside 1 to 100 are ignored without a message and the previous tab stop stays.
    if (dc && value >= 1 && value <= 100)
      dc->tabstop = value;
    break;
  case OPT_fshow_column:
    if (dc)
      dc->show_column = value != 0;
    break;
  case OPT_freport_bug:
    if (dc)
      dc->report_bug = value != 0;
    break;
  case OPT_Werror:
    if (dc)
      dc->warning_as_error_requested = value != 0;
    break;
  case OPT_Wfatal_errors:
    if (dc)
      dc->fatal_errors = value != 0;
    break;
  case OPT_Wsystem_headers:
    if (dc)
      dc->warn_in_system_headers = value != 0;
    break;
  case OPT_w:
    if (dc)
      dc->inhibit_warnings = true;
    break;
  case OPT_pedantic_errors:
    if (dc)
      dc->pedantic_errors = true;
    // The flag above is not enough by itself: the pedantic warnings must also be enabled and
    // classed as errors, which goes through the same route as "-Werror=pedantic".
    control_warning_option(OPT_Wpedantic, DK_ERROR, nullptr, value != 0, loc,
                           lang_mask, handlers, opts, opts_set, dc);
    break;

  // Warning control.
  case OPT_Werror_:
    if (!driver_only)
      handle_werror_equals(opts, opts_set, arg, value64, lang_mask, loc,
                           handlers, dc);
    break;
  case OPT_Wattributes_:
    if (driver_only)
      break;
    if (value == 0) {
      size_t n = strlen(arg);
      // The list splitter drops an empty last item, so a trailing comma would otherwise pass
      // unnoticed.
      if (n && arg[n - 1] == ',')
        error_at_location(loc,
                          "trailing %<,%> in arguments for %<-Wno-attributes=%>");
      else
        add_comma_separated_to_vector(&x->ignored_attributes, arg);
    } else {
      error_at_location(loc,
                        "arguments ignored for %<-Wattributes=%>; use "
                        "%<-Wno-attributes=%> instead");
    }
    break;
  case OPT_Wstrict_aliasing:
    if (value != 0 && value != 1)
      HANDLERS_CHECK_FAILED("set_Wstrict_aliasing");
    // The plain option is shorthand for a level in the "=" form: on means 3 and off means 0.
    // "-Wstrict-overflow" below does the same with 2.
    set_var(opts, OPT_Wstrict_aliasing_, value ? 3 : 0);
    break;
  case OPT_Wstrict_overflow:
    set_var(opts, OPT_Wstrict_overflow_, value ? 2 : 0);
    break;
  case OPT_Wstack_usage_:
    // Any limit other than -1 needs stack usage to be computed, so the request is recorded next to
    // the limit.
    x->flag_stack_usage_info = value64 != -1;
    break;

  // Code generation, profiling and sanitizers.
  case OPT_fsanitize_: {
    if (opts_set)
      option_extras(opts_set)->flag_sanitize = 1;
    x->flag_sanitize =
        parse_sanitizer_list(arg, loc, row, x->flag_sanitize, value, true);
    // Tests the accumulated set, not only this option's names. The parameters default to 0 for the
    // kernel variant unless the user set them explicitly; the hwaddress block works the same way.
    if (x->flag_sanitize & SANITIZE_KERNEL_ADDRESS) {
      static const unsigned short params[] = {
          OPT__param_asan_instrumentation_with_call_threshold_,
          OPT__param_asan_globals_, OPT__param_asan_stack_,
          OPT__param_asan_instrument_allocas_,
          OPT__param_asan_use_after_return_};
      for (unsigned short p : params)
        set_if_unset(opts, opts_set, p, 0);
    }
    if (x->flag_sanitize & SANITIZE_KERNEL_HWADDRESS) {
      static const unsigned short params[] = {
          OPT__param_hwasan_instrument_stack_,
          OPT__param_hwasan_random_frame_tag_,
          OPT__param_hwasan_instrument_allocas_};
      for (unsigned short p : params)
        set_if_unset(opts, opts_set, p, 0);
    }
    break;
  }
  case OPT_fsanitize_recover_:
    x->flag_sanitize_recover = parse_sanitizer_list(
        arg, loc, row, x->flag_sanitize_recover, value, true);
    break;
  case OPT_fsanitize_trap_:
    x->flag_sanitize_trap = parse_sanitizer_list(
        arg, loc, row, x->flag_sanitize_trap, value, true);
    break;
  case OPT_fsanitize_recover:
    // Turning recovery on leaves out 0x900, unreachable and return, which cannot recover. Turning
    // it off uses the wider mask, so those two bits are cleared as well.
    if (value)
      x->flag_sanitize_recover |= 0x3fff6e0u;
    else
      x->flag_sanitize_recover &= ~0x3ffffe0u;
    break;
  case OPT_fsanitize_trap:
    if (value)
      x->flag_sanitize_trap |= 0x3ffffe0u;
    else
      x->flag_sanitize_trap &= ~0x3ffffe0u;
    break;
  case OPT_fsanitize_address_use_after_scope:
    set_var(opts, row, value);
    break;
  case OPT_fzero_call_used_regs_:
    x->zero_call_used_regs = parse_zero_call_used_regs(arg);
    break;
  case OPT_falign_functions_:
  case OPT_falign_jumps_:
  case OPT_falign_labels_:
  case OPT_falign_loops_: {
    size_t flag_row = row == OPT_falign_functions_ ? OPT_falign_functions
                      : row == OPT_falign_jumps_   ? OPT_falign_jumps
                      : row == OPT_falign_labels_  ? OPT_falign_labels
                                                   : OPT_falign_loops;
    const char *name = row == OPT_falign_functions_ ? "functions"
                       : row == OPT_falign_jumps_   ? "jumps"
                       : row == OPT_falign_labels_  ? "labels"
                                                    : "loops";
    int flag = 0;
    const char *string = arg;
    check_alignment_argument(loc, arg, name, &flag, &string);
    // "-falign-functions=0" means the same as the plain "-falign-functions": the on/off row is set
    // to 1 and the stored argument string is cleared.
    if (flag) {
      set_var(opts, flag_row, 1);
      set_string_var(opts, row, nullptr);
    }
    break;
  }
  case OPT_fpatchable_function_entry_: {
    uint64_t count, start;
    // Called for its error messages; the two numbers are not used further in this case.
    parse_patchable_entry_argument(arg, true, &count, &start);
    break;
  }
  case OPT_fpack_struct_:
    // The number comes from the argument when the row itself does not
    // convert it.
    if (!option_table[row].uinteger() && arg) {
      int error = 0;
      uint64_t n = parse_integral_argument(arg, &error, false);
      value64 = error || n > static_cast<uint64_t>(INT64_MAX)
                    ? INT64_MAX
                    : static_cast<int64_t>(n);
      value = static_cast<int>(value64);
    }
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8. Only 1, 2,
    // 4, 8 and 16 pass, and an unreadable argument was turned into INT64_MAX above so that it
    // fails the range test.
    if (value64 >= 1 && value64 <= 16 && (value64 & (value64 - 1)) == 0)
      x->maximum_field_alignment = value;
    else
      error_at_location(loc,
                        "structure alignment must be a small power of two, "
                        "not %wu",
                        static_cast<uint64_t>(value64));
    break;
  case OPT_fstack_check_:
    if (strcmp(arg, "no") == 0)
      x->flag_stack_check = 0;
    else if (strcmp(arg, "generic") == 0)
      x->flag_stack_check = 1;
    else if (strcmp(arg, "specific") == 0)
      x->flag_stack_check = 2;
    else
      warning_at_location(loc, 0, "unknown stack check parameter %qs", arg);
    break;
  case OPT_fstack_limit:
  case OPT_frandom_seed:
    // Only the "no-" forms are options of their own.
    if (value)
      return false;
    break;
  case OPT_fstack_usage:
    set_var(opts, row, value);
    x->flag_stack_usage_info = value != 0;
    break;
  case OPT_fcallgraph_info:
    set_var(opts, row, 1);
    break;
  // The two named struct-debug levels are shorthands in the argument
  // language of -femit-struct-debug-detailed=; their "no-" forms leave the
  // levels as they are.
  case OPT_femit_struct_debug_baseonly:
    if (value)
      parse_struct_debug_option(opts, loc, "base");
    break;
  case OPT_femit_struct_debug_reduced:
    if (value)
      parse_struct_debug_option(opts, loc, "dir:ord:sys,dir:gen:any,ind:base");
    break;
  case OPT_femit_struct_debug_detailed_:
    parse_struct_debug_option(opts, loc, arg);
    break;
  // Items add to the value already stored: "su" contributes 2 and "da" 4, so after
  // "-fcallgraph-info" (1) the argument "su,da" gives 7. An unknown item makes the handler return
  // false, but items before it stay applied.
  case OPT_fcallgraph_info_: {
    char *copy = must_strdup(arg);
    char *save = nullptr;
    bool ok = true;
    for (char *item = strtok_r(copy, ",", &save); item;
         item = strtok_r(nullptr, ",", &save)) {
      if (strcmp(item, "su") == 0) {
        x->flag_stack_usage_info = true;
        set_var(opts, OPT_fcallgraph_info,
                get_var(opts, OPT_fcallgraph_info) | 2);
      } else if (strcmp(item, "da") == 0) {
        set_var(opts, OPT_fcallgraph_info,
                get_var(opts, OPT_fcallgraph_info) | 4);
      } else {
        ok = false;
        break;
      }
    }
    // The copy is released before the failure return, which is why the loop only records the
    // problem in OK.
    free(copy);
    if (!ok)
      return false;
    break;
  }
  // The negative form turns on wrapping for integers and pointers and drops trapping, since
  // overflow cannot both wrap and trap. The positive form turns wrapping off and leaves trapping
  // alone.
  case OPT_fstrict_overflow:
    set_var(opts, OPT_fwrapv, !value);
    set_var(opts, OPT_fwrapv_pointer, !value);
    if (!value)
      set_var(opts, OPT_ftrapv, 0);
    break;
  // Trapping and wrapping exclude each other, so whichever is turned on last wins. Turning one off
  // does not bring the other back.
  case OPT_ftrapv:
    if (value)
      set_var(opts, OPT_fwrapv, 0);
    break;
  case OPT_fwrapv:
    if (value)
      set_var(opts, OPT_ftrapv, 0);
    break;
  case OPT_ffast_math:
    set_unsafe_math(opts, value);
    set_var(opts, OPT_ffinite_math_only, value);
    set_var(opts, OPT_fmath_errno, !value);
    // These four are changed only by the positive form; "-fno-fast-math" does not restore their
    // earlier values.
    if (value) {
      set_var(opts, OPT_fexcess_precision_, 1);
      set_var(opts, OPT_fsignaling_nans, 0);
      set_var(opts, OPT_frounding_math, 0);
      set_var(opts, OPT_fcx_limited_range, 1);
    }
    break;
  case OPT_funsafe_math_optimizations:
    set_var(opts, OPT_ftrapping_math, !value);
    set_var(opts, OPT_fsigned_zeros, !value);
    set_var(opts, OPT_fassociative_math, value);
    set_var(opts, OPT_freciprocal_math, value);
    break;
  // One limit feeds two parameters, each with half of it: 600 gives 300 and 300. A parameter given
  // explicitly keeps its own value.
  case OPT_finline_limit__:
    set_if_unset(opts, opts_set, OPT__param_max_inline_insns_single_,
                 value64 / 2);
    set_if_unset(opts, opts_set, OPT__param_max_inline_insns_auto_,
                 value64 / 2);
    break;
  case OPT_fipa_icf:
    set_var(opts, OPT_fipa_icf_functions, value);
    set_var(opts, OPT_fipa_icf_variables, value);
    break;
  // The form with a path has no "off" sense, so it passes 1 and not the decoded value. The path is
  // copied because the variable keeps only a pointer.
  case OPT_fprofile_generate_:
    set_string_var(opts, OPT_fprofile_dir_, copy_on_obstack(arg));
    handle_profile_generate(opts, opts_set, 1);
    break;
  case OPT_fprofile_generate:
    handle_profile_generate(opts, opts_set, value);
    break;
  case OPT_fprofile_use_:
    set_string_var(opts, OPT_fprofile_dir_, copy_on_obstack(arg));
    // The form with a path is a separate row, so the plain option's own variable has to be set by
    // hand; "-fauto-profile=" does the same.
    set_var(opts, OPT_fprofile_use, 1);
    handle_profile_use(opts, opts_set, 1);
    break;
  case OPT_fprofile_use:
    handle_profile_use(opts, opts_set, value);
    break;
  case OPT_fauto_profile_:
    set_string_var(opts, OPT_fauto_profile_, copy_on_obstack(arg));
    set_var(opts, OPT_fauto_profile, 1);
    handle_auto_profile(opts, opts_set, 1);
    break;
  case OPT_fauto_profile:
    handle_auto_profile(opts, opts_set, value);
    break;
  case OPT_fprofile_info_section:
    set_string_var(opts, row, ".ocov_info");
    break;
  case OPT_finstrument_functions_exclude_file_list_:
    add_comma_separated_to_vector(&x->excluded_files, arg);
    break;
  case OPT_finstrument_functions_exclude_function_list_:
    add_comma_separated_to_vector(&x->excluded_functions, arg);
    break;
  // Shares the string variable of "-flto=": a non-null pointer means on and null means off, which
  // is also how get_var reads it.
  case OPT_flto:
    set_string_var(opts, OPT_flto_, value ? "" : nullptr);
    break;
  case OPT_flto_:
    // Besides the three words, a job count has to convert to a nonzero number: "8" is accepted,
    // while "0" and "abc" are rejected.
    if (strcmp(arg, "none") != 0 && strcmp(arg, "jobserver") != 0 &&
        strcmp(arg, "auto") != 0 && atoi(arg) == 0)
      error_at_location(loc,
                        "unrecognized argument to %<-flto=%> option: %qs",
                        arg);
    break;
  case OPT_foffload_abi_:
    error_at_location(loc,
                      "%<-foffload-abi%> option can be specified only for "
                      "offload compiler");
    break;
  case OPT_fsched_stalled_insns_:
    // 0 is stored as -1, so that an explicit zero can be told from an unset variable that holds 0.
    set_var(opts, row, value == 0 ? -1 : value);
    break;
  case OPT_fsched_stalled_insns_dep_:
    set_var(opts, row, value);
    break;
  case OPT_fcanon_prefix_map:
    flag_canon_prefix_map = value != 0;
    break;
  case OPT_aux_info:
    x->flag_aux_info = true;
    break;

  // Debugging output.
  case OPT_g:
  case OPT_godbg:
    set_debug_level(NO_DEBUG, arg, opts, opts_set, loc);
    break;
  case OPT_gdwarf:
    if (arg && *arg) {
      error_at_location(loc,
                        "%<-gdwarf%s%> is ambiguous; use %<-gdwarf-%s%> for "
                        "DWARF version or %<-gdwarf%> %<-g%s%> for debug "
                        "level",
                        arg, arg, arg);
      break;
    }
    // Plain "-gdwarf" keeps the version already stored and goes through the same check as an
    // explicit one.
    value64 = get_var(opts, OPT_gdwarf_);
    /* Fall through.  */
    [[fallthrough]];
  case OPT_gdwarf_:
    // Versions 2 to 5 are accepted. After an error the old version remains, yet DWARF output is
    // still selected below.
    if (value64 < 2 || value64 > 5)
      error_at_location(loc, "dwarf version %wu is not supported",
                        static_cast<uint64_t>(value64));
    else
      set_var(opts, OPT_gdwarf_, value64);
    set_debug_level(DWARF2_DEBUG, "", opts, opts_set, loc);
    break;
  case OPT_gbtf:
    set_debug_level(BTF_DEBUG, arg, opts, opts_set, loc);
    // set_debug_level returns early for BTF without setting a level, so the minimum of 2 is
    // applied here.
    if (x->debug_info_level < 2)
      x->debug_info_level = 2;
    break;
  case OPT_gctf:
    set_debug_level(CTF_DEBUG, arg, opts, opts_set, loc);
    // CTF keeps its own level, but the general one must be at least 2 when CTF output is wanted.
    // "-gctf0" leaves the general level alone.
    if (x->debug_info_level < 2 && x->ctf_debug_info_level >= 1)
      x->debug_info_level = 2;
    break;
  case OPT_gvms:
    set_debug_level(VMS_DEBUG, arg, opts, opts_set, loc);
    break;
  case OPT_d:
    handle_d_letters(x, arg, dc);
    break;
  case OPT_fdiagnostics_plain_output:
    // No state of its own: the decoder replaces the exact spelling by the
    // options it stands for; its negative and long forms change nothing.
    break;

  // A row with neither a case above nor a variable would have no effect at all, so reaching this
  // point with one is an internal error. A new option needs one or the other.
  default:
    // Everything else was stored through its variable.
    if (!option_table[row].has_variable())
      HANDLERS_CHECK_FAILED("common_handle_option");
    break;
  }

  // Runs after the switch so that the implications see the settings just made. The cases that
  // return false skip it.
  common_handle_option_auto(opts, opts_set, decoded, lang_mask, kind, loc,
                            handlers, dc);
  return true;
}

// ---------------------------------------------------------------------------
// Implied options.

namespace {

// Value of an implied option: the decoded value, or whether both
// "-Wunused" and "-Wextra" are on.
enum implied_value_rule { VALUE_DECODED, VALUE_UNUSED_AND_EXTRA };

// One link from an option to a setting it brings along. An option may have many rows, and a target
// may appear under more than one option.
struct common_implication {
  unsigned short option;
  unsigned short implied;
  implied_value_rule rule;
};

// Chains are written link by link: Wextra implies Wuninitialized, which in turn implies
// Wmaybe_uninitialized. The two targets that need both Wunused and Wextra are listed under each of
// them, so they are re-evaluated whichever comes last on the command line.
const common_implication common_implications[] = {
    {OPT_Wextra, OPT_Wabsolute_value, VALUE_DECODED},
    {OPT_Wextra, OPT_Wcast_function_type, VALUE_DECODED},
    {OPT_Wextra, OPT_Wclobbered, VALUE_DECODED},
    {OPT_Wextra, OPT_Wempty_body, VALUE_DECODED},
    {OPT_Wextra, OPT_Wexpansion_to_defined, VALUE_DECODED},
    {OPT_Wextra, OPT_Wignored_qualifiers, VALUE_DECODED},
    {OPT_Wextra, OPT_Wmissing_field_initializers, VALUE_DECODED},
    {OPT_Wextra, OPT_Wmissing_parameter_type, VALUE_DECODED},
    {OPT_Wextra, OPT_Wold_style_declaration, VALUE_DECODED},
    {OPT_Wextra, OPT_Woverride_init, VALUE_DECODED},
    {OPT_Wextra, OPT_Wsign_compare, VALUE_DECODED},
    {OPT_Wextra, OPT_Wsized_deallocation, VALUE_DECODED},
    {OPT_Wextra, OPT_Wtype_limits, VALUE_DECODED},
    {OPT_Wextra, OPT_Wuninitialized, VALUE_DECODED},
    {OPT_Wextra, OPT_Wunused_but_set_parameter, VALUE_UNUSED_AND_EXTRA},
    {OPT_Wextra, OPT_Wunused_parameter, VALUE_UNUSED_AND_EXTRA},
    {OPT_Wpedantic, OPT_Wexpansion_to_defined, VALUE_DECODED},
    {OPT_Wshadow, OPT_Wshadow_ivar, VALUE_DECODED},
    {OPT_Wshadow, OPT_Wshadow_local_, VALUE_DECODED},
    {OPT_Wshadow_local_, OPT_Wshadow_compatible_local_, VALUE_DECODED},
    {OPT_Wuninitialized, OPT_Wmaybe_uninitialized, VALUE_DECODED},
    {OPT_Wunused, OPT_Wunused_but_set_parameter, VALUE_UNUSED_AND_EXTRA},
    {OPT_Wunused, OPT_Wunused_but_set_variable, VALUE_DECODED},
    {OPT_Wunused, OPT_Wunused_function, VALUE_DECODED},
    {OPT_Wunused, OPT_Wunused_label, VALUE_DECODED},
    {OPT_Wunused, OPT_Wunused_local_typedefs, VALUE_DECODED},
    {OPT_Wunused, OPT_Wunused_parameter, VALUE_UNUSED_AND_EXTRA},
    {OPT_Wunused, OPT_Wunused_value, VALUE_DECODED},
    {OPT_Wunused, OPT_Wunused_variable, VALUE_DECODED},
    {OPT_fnon_call_exceptions, OPT_fexceptions, VALUE_DECODED},
    {OPT_ftree_vectorize, OPT_ftree_loop_vectorize, VALUE_DECODED},
    {OPT_ftree_vectorize, OPT_ftree_slp_vectorize, VALUE_DECODED},
    {OPT_funroll_all_loops, OPT_funroll_loops, VALUE_DECODED},
    {OPT_funroll_loops, OPT_frename_registers, VALUE_DECODED},
    {OPT_funroll_loops, OPT_fweb, VALUE_DECODED},
    {OPT_fvar_tracking_uninit, OPT_fvar_tracking, VALUE_DECODED},
};

}  // namespace

// Applies each implication of the decoded option through handle_implied_option. The option's own
// variable must already be stored, because one of the value rules reads current settings and not
// the decoded value.
bool common_handle_option_auto(option_state *opts, option_state *opts_set,
                               const decoded_option *decoded,
                               unsigned lang_mask, int kind, location_t loc,
                               const option_handler_set *handlers,
                               diagnostic_state *dc) {
  if (decoded->canonical_count > 2)
    internal_check_failed("options", __LINE__, "common_handle_option_auto");
  size_t row = decoded->option_index;
  for (const common_implication &imp : common_implications) {
    if (imp.option != row)
      continue;
    // An explicit choice wins regardless of order: "-Wno-sign-compare -Wextra" keeps the
    // sign-compare warning off.
    if (was_set(imp.implied, opts_set))
      continue;
    int64_t value = decoded->value;
    // With "-Wunused -Wextra" the first option yields 0, as Wextra is still off, and the second
    // yields 1. Turning either one off later brings the value back to 0.
    if (imp.rule == VALUE_UNUSED_AND_EXTRA)
      value = get_var(opts, OPT_Wunused) && get_var(opts, OPT_Wextra);
    handle_implied_option(opts, opts_set, imp.implied, nullptr, value,
                          lang_mask, kind, loc, handlers, true, dc);
  }
  return true;
}
