// Option lookup, decoding of argument vectors, and the dispatch that reports
// decoding problems, stores values into the option state and calls the
// handlers.  Decoding never prints: it records error bits that dispatch
// reports later.
#include "vexel/opts.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic.h"
#include "vexel/spellcheck.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns command-line words into decoded_option records and later applies them to the option state.
// decode_option_vector walks the words, decode_cmdline_option looks up an option with find_option
// and converts its argument, and prune_options drops records that later ones cancel.
// read_cmdline_option then reports the recorded errors or passes the record to dispatch_option,
// which stores the value and runs the handlers. Strings built on the way use the option storage
// that init_option_obstack sets up, so that call comes first. A parallel state, opts_set, marks
// explicit settings, which implications leave alone.
#define COMMON_CHECK_FAILED(fn) \
  internal_check_failed("vexel/opts-common", __LINE__, fn)

// The row count doubles as the "none" mark: a back_chain or alias_target equal to N refers to no
// row.
static const unsigned N = OPTION_ROW_COUNT;

// ---------------------------------------------------------------------------
// Lookup.
// ---------------------------------------------------------------------------

bool option_ok_for_language(const option_descriptor &row, unsigned lang_mask) {
  if (!(row.flags & lang_mask))
    return false;
  // A target row that also names languages or the driver must match on one of those. With flags
  // FLAG_TARGET and FLAG_DRIVER and a mask holding FLAG_TARGET but not FLAG_DRIVER, the test above
  // passes on the target bit alone and this one refuses the row.
  if ((row.flags & FLAG_TARGET) && (row.flags & (LANG_ALL | FLAG_DRIVER)) &&
      !(row.flags & lang_mask & ~(FLAG_COMMON | FLAG_TARGET)))
    return false;
  return true;
}

// Recognizes the guard row by its flags: joined and undocumented, but with no language, driver,
// target or common bit.
static bool is_gno_row(const option_descriptor &row) {
  const uint32_t considered = LANG_ALL | FLAG_DRIVER | FLAG_TARGET |
                              FLAG_COMMON | FLAG_JOINED | FLAG_UNDOCUMENTED;
  return (row.flags & considered) == (FLAG_JOINED | FLAG_UNDOCUMENTED);
}

// TEXT is the word without its first dash. A row that fits the language mask wins; otherwise the
// first fitting row of another language is returned, so callers must still check the language.
// OPTION_UNRECOGNIZED means that no row fits.
size_t find_option(const char *text, unsigned lang_mask) {
  size_t lo = 0, hi = N;
  // The search needs the table sorted by text. Comparing only text_length characters makes a row
  // that is a prefix of TEXT count as equal, so lo ends on the last row that is not greater than
  // TEXT. Row 0 is not compared here; the loop below checks it if lo stays there.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    const option_descriptor &o = option_table[mid];
    if (strncmp(text, o.text() + 1, o.text_length) < 0)
      hi = mid;
    else
      lo = mid;
  }
  size_t wrong_lang = OPTION_UNRECOGNIZED;
  // The row at lo may be longer than, or just different from, what was written, so the back chain
  // leads on to other rows that could be a prefix of TEXT. The prefix is compared again for each,
  // and text left over after it is accepted only by a joined row, as its argument.
  for (size_t i = lo; i != N; i = option_table[i].back_chain) {
    const option_descriptor &o = option_table[i];
    if (strncmp(text, o.text() + 1, o.text_length) != 0)
      continue;
    if (text[o.text_length] != '\0' && !o.joined())
      continue;
    if (o.flags & lang_mask)
      return i;
    // Stops here so that a "-gno-" word doesn't go on to the joined "-g" row with "no-..." as its
    // argument. The caller then tries the prefix map, which reads it as a negated "-g" option.
    if (is_gno_row(o))
      return OPTION_UNRECOGNIZED;
    // Keeps the first match on the chain, while the search goes on for a row in the right
    // language.
    if (wrong_lang == OPTION_UNRECOGNIZED)
      wrong_lang = i;
  }
  if (wrong_lang != OPTION_UNRECOGNIZED)
    return wrong_lang;

  // A long option may be abbreviated as long as only one row begins with
  // what was written.
  if (text[0] == '-') {
    size_t length = strlen(text);
    // lo is not greater than TEXT, so in the sorted table the rows that TEXT abbreviates begin
    // right after it.
    size_t first = lo + 1;
    if (first >= N ||
        strncmp(option_table[first].text() + 1, text, length) != 0)
      return OPTION_UNRECOGNIZED;
    const option_descriptor &a = option_table[first];
    if (a.joined())
      return OPTION_UNRECOGNIZED;
    size_t second = first + 1;
    if (second < N &&
        strncmp(option_table[second].text() + 1, text, length) == 0) {
      const option_descriptor &b = option_table[second];
      // Two rows may share the abbreviation if the second is the joined form of the first with one
      // more character, such as "--name" and "--name=". text_length leaves out the first dash,
      // hence the + 1 to compare the whole of the first row's text. A third match makes the word
      // ambiguous again.
      bool twin = b.joined() && b.text_length == a.text_length + 1 &&
                  strncmp(b.text(), a.text(), a.text_length + 1) == 0;
      if (!twin)
        return OPTION_UNRECOGNIZED;
      size_t third = second + 1;
      if (third < N &&
          strncmp(option_table[third].text() + 1, text, length) == 0)
        return OPTION_UNRECOGNIZED;
    }
    return first;
  }
  return OPTION_UNRECOGNIZED;
}

// ---------------------------------------------------------------------------
// Argument conversion.
// ---------------------------------------------------------------------------

struct size_unit {
  const char *name;
  // Set where the case of the letters matters: "4kB" is 4000 but "4KB" is 4096. Units without it
  // match in either case, so "4kib" is 4096 too.
  bool exact_case;
  uint64_t factor;
};

static const size_unit size_units[] = {
    {"kB", true, 1000ULL},
    {"KB", true, 1024ULL},
    {"KiB", false, 1024ULL},
    {"MB", true, 1000000ULL},
    {"MiB", false, 1048576ULL},
    {"GB", false, 1000000000ULL},
    {"GiB", false, 1ULL << 30},
    {"TB", false, 1000000000000ULL},
    {"TiB", false, 1ULL << 40},
    {"PB", false, 1000000000000000ULL},
    {"PiB", false, 1ULL << 50},
    {"EB", false, 1000000000000000000ULL},
    {"EiB", false, 1ULL << 60},
};

// Reads an unsigned number, with a size unit if BYTE_SIZE. The error code goes to *ERROR, which is
// 0 on success, or to errno when ERROR is null. UINT64_MAX is returned on failure but also for a
// number that is too large, so only the error code tells them apart. Requiring a digit first keeps
// out the signs and blanks that strtoull would accept.
uint64_t parse_integral_argument(const char *text, int *error, bool byte_size) {
  int local_error;
  int *err = error ? error : &local_error;
  if (!isdigit(static_cast<unsigned char>(text[0]))) {
    *err = EINVAL;
    if (!error)
      errno = EINVAL;
    return UINT64_MAX;
  }
  *err = 0;
  errno = 0;
  char *end;
  // A number beyond the range reads as all ones: for the limits these
  // arguments set, that means no limit.
  uint64_t number = strtoull(text, &end, 10);
  // Drops the ERANGE of an oversized decimal number, which counts as a valid value here.
  errno = 0;
  if (*end == '\0')
    return number;
  if (!byte_size) {
    errno = 0;
    // Decimal comes first, so "010" is 10 and not octal 8. Only text that decimal can't use up
    // gets here: "0x1f" stopped at the "x" and is now read as 31. Unlike the decimal pass, this
    // one reports a number out of range as an error.
    uint64_t again = strtoull(text, &end, 0);
    if (*end == '\0' && errno == 0)
      return again;
    *err = errno ? errno : EINVAL;
    if (!error)
      errno = *err;
    return UINT64_MAX;
  }
  for (const size_unit &u : size_units) {
    bool same = u.exact_case ? strcmp(end, u.name) == 0
                             : strcasecmp(end, u.name) == 0;
    if (!same)
      continue;
    // A product beyond the range is all ones, like a number beyond it.  The
    // overflow is tested exactly: a wrapped product can look larger than
    // the number (17EiB would become 1EiB).
    if (number != 0 && u.factor > UINT64_MAX / number)
      return UINT64_MAX;
    return number * u.factor;
  }
  *err = EINVAL;
  if (!error)
    errno = EINVAL;
  return UINT64_MAX;
}

static bool enum_value_acceptable(const option_enum_value &v,
                                  unsigned lang_mask) {
  // A driver-only value is accepted only if the mask has the driver bit.
  return !(v.flags & ENUM_DRIVER_ONLY) || (lang_mask & FLAG_DRIVER);
}

// Returns the index of the matching value, not the value itself, which goes to *VALUE; on -1
// *VALUE is left unset. LENGTH 0 compares the whole text. Otherwise LENGTH characters must match
// and the name must end there, so "add" doesn't match "address".
int enum_argument_to_value(const option_enum_value *values, const char *text,
                           size_t length, int64_t *value, unsigned lang_mask) {
  for (int i = 0; values[i].arg(); ++i) {
    if (!enum_value_acceptable(values[i], lang_mask))
      continue;
    bool match = length == 0
                     ? strcmp(values[i].arg(), text) == 0
                     : strncmp(values[i].arg(), text, length) == 0 &&
                           values[i].arg()[length] == '\0';
    if (match) {
      *value = values[i].value;
      return i;
    }
  }
  return -1;
}

bool enum_value_to_argument(const option_enum_value *values,
                            const char **text, int value, unsigned lang_mask) {
  // The first pass looks for the canonical name, and only it returns true. The second settles for
  // another name of the same value and returns false; with no name at all *TEXT is null.
  for (int i = 0; values[i].arg(); ++i)
    if (enum_value_acceptable(values[i], lang_mask) &&
        values[i].value == value && (values[i].flags & ENUM_CANONICAL)) {
      *text = values[i].arg();
      return true;
    }
  for (int i = 0; values[i].arg(); ++i)
    if (enum_value_acceptable(values[i], lang_mask) &&
        values[i].value == value) {
      *text = values[i].arg();
      return false;
    }
  *text = nullptr;
  return false;
}

bool opt_enum_arg_to_value(size_t row, const char *text, int *value,
                           unsigned lang_mask) {
  const option_descriptor &o = option_table[row];
  if (o.kind != VAR_enum)
    COMMON_CHECK_FAILED("opt_enum_arg_to_value");
  int64_t v;
  if (enum_argument_to_value(option_enum_table[o.enum_index].values(), text, 0,
                             &v, lang_mask) < 0)
    return false;
  *value = static_cast<int>(v);
  return true;
}

// ---------------------------------------------------------------------------
// Canonical forms.
// ---------------------------------------------------------------------------

void generate_canonical_option(size_t row, const char *arg, int64_t value,
                               decoded_option *out) {
  const option_descriptor &o = option_table[row];
  const char *spelling = o.text();
  // A negated option gets its "no-" spelling: "-Wall" with value 0 becomes "-Wno-all". Only the W,
  // f, g and m families have such a form; for others the plain text stays.
  if (value == 0 && !o.reject_negative() &&
      (o.text()[1] == 'W' || o.text()[1] == 'f' || o.text()[1] == 'g' ||
       o.text()[1] == 'm')) {
    char prefix[6] = {'-', o.text()[1], 'n', 'o', '-', '\0'};
    spelling = option_concat(prefix, o.text() + 2, nullptr);
  }
  out->canonical[2] = nullptr;
  out->canonical[3] = nullptr;
  if (arg) {
    // An argument becomes a second word if the row takes separate ones, even when it was written
    // joined. In other cases it is glued to the spelling, which needs a joined row.
    if (o.separate() && !o.separate_alias()) {
      out->canonical[0] = spelling;
      out->canonical[1] = arg;
      out->canonical_count = 2;
    } else {
      if (!o.joined())
        COMMON_CHECK_FAILED("generate_canonical_option");
      out->canonical[0] = option_concat(spelling, arg, nullptr);
      out->canonical[1] = nullptr;
      out->canonical_count = 1;
    }
  } else {
    out->canonical[0] = spelling;
    out->canonical[1] = nullptr;
    out->canonical_count = 1;
  }
}

// Builds the record that decoding would have made, for an option that no one wrote. The only error
// it can carry is the wrong language, and its written form is put together from the canonical
// words.
void generate_option(size_t row, const char *arg, int64_t value,
                     unsigned lang_mask, decoded_option *out) {
  out->option_index = static_cast<unsigned>(row);
  out->warn_message = nullptr;
  out->arg = arg;
  out->value = value;
  out->mask = 0;
  out->errors =
      option_ok_for_language(option_table[row], lang_mask) ? 0 : ERR_WRONG_LANG;
  generate_canonical_option(row, arg, value, out);
  switch (out->canonical_count) {
  case 1:
    out->as_written = out->canonical[0];
    break;
  case 2:
    out->as_written =
        option_concat(out->canonical[0], " ", out->canonical[1], nullptr);
    break;
  default:
    COMMON_CHECK_FAILED("generate_option");
  }
}

// The record keeps the TEXT pointer itself in three places, so the string must outlive it.
void make_input_file_option(const char *text, decoded_option *out) {
  out->option_index = OPTION_INPUT_FILE;
  out->warn_message = nullptr;
  out->arg = text;
  out->as_written = text;
  out->canonical[0] = text;
  out->canonical[1] = out->canonical[2] = out->canonical[3] = nullptr;
  out->canonical_count = 1;
  out->value = 1;
  out->mask = 0;
  out->errors = 0;
}

// ---------------------------------------------------------------------------
// Decoding one option.
// ---------------------------------------------------------------------------

const option_prefix_row option_prefix_map[OPTION_PREFIX_MAP_ROWS] = {
    {"-Wno-", nullptr, "-W", false, true},
    {"-fno-", nullptr, "-f", false, true},
    {"-gno-", nullptr, "-g", false, true},
    {"-mno-", nullptr, "-m", false, true},
    {"--debug=", nullptr, "-g", false, false},
    {"--machine-", nullptr, "-m", true, false},
    {"--machine-no-", nullptr, "-m", false, true},
    {"--machine=", nullptr, "-m", false, false},
    {"--machine=no-", nullptr, "-m", false, true},
    {"--machine", "", "-m", false, false},
    {"--machine", "no-", "-m", false, true},
    {"--optimize=", nullptr, "-O", false, false},
    {"--std=", nullptr, "-std=", false, false},
    {"--std", "", "-std=", false, false},
    {"--warn-", nullptr, "-W", true, false},
    {"--warn-no-", nullptr, "-W", false, true},
    {"--", nullptr, "-f", true, false},
    {"--no-", nullptr, "-f", false, true},
};

static bool starts_with(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

static const char *written_text(const char *word) {
  // An empty word would vanish from a message, so it is shown as a pair of quotes.
  return word[0] ? word : "\"\"";
}

static const char *join_written(const char *const *argv, unsigned count) {
  std::string s;
  for (unsigned i = 0; i < count; ++i) {
    if (i)
      s += ' ';
    s += written_text(argv[i]);
  }
  char *copy = option_obstack_alloc(s.size() + 1);
  memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

// Converts the argument of an enum option. The row's variable_value selects the form: 0 is a
// single value, 1 a comma list with at most one value from each numbered set, and 2 a comma list
// of bits that are simply combined. For lists *MASK receives the bits that the option decides, so
// that the store leaves the rest of the variable alone.
static void decode_enum_argument(const option_descriptor &o, const char **arg,
                                 int64_t *value, int64_t *mask, int *errors,
                                 unsigned lang_mask) {
  const option_enum_descriptor &e = option_enum_table[o.enum_index];
  if (o.variable_value == 0) {
    int64_t v;
    int idx = enum_argument_to_value(e.values(), *arg, 0, &v, lang_mask);
    if (idx < 0) {
      *errors |= ERR_ENUM_ARG;
      return;
    }
    // A single-value enum option has no negative form that could get here, so the incoming value
    // must still be 1.
    if (*value != 1)
      COMMON_CHECK_FAILED("decode_cmdline_option");
    *value = v;
    const char *canonical;
    // Replaces an alternative name by the canonical one, so that different spellings of the same
    // value give the same canonical option.
    if (!(e.values()[idx].flags & ENUM_CANONICAL) &&
        enum_value_to_argument(e.values(), &canonical, static_cast<int>(v),
                               lang_mask))
      *arg = canonical;
    return;
  }

  // A comma list of values.
  bool positive = *value == 1;
  int64_t accumulated = 0, accumulated_mask = 0;
  uint64_t used_sets = 0;
  const char *p = *arg;
  for (;;) {
    const char *comma = strchr(p, ',');
    size_t length = comma ? static_cast<size_t>(comma - p) : strlen(p);
    int64_t v;
    // An empty element, as in "a,,b", is refused before the lookup, because length 0 there would
    // mean comparing the whole remaining text.
    int idx = length == 0 ? -1
                          : enum_argument_to_value(e.values(), p, length, &v,
                                                   lang_mask);
    if (idx < 0) {
      *errors |= ERR_ENUM_SET_ARG;
      return;
    }
    int set = e.values()[idx].flags >> ENUM_SET_SHIFT;
    if (o.variable_value == 2) {
      if (set != 0)
        COMMON_CHECK_FAILED("decode_cmdline_option");
      accumulated_mask |= v;
      accumulated |= v;
    } else {
      // Sets are numbered from 1 to 63, as each takes one bit of used_sets. A set seen twice means
      // two rival values in one list.
      if (set < 1 || set > 63 || (used_sets & (1ULL << set))) {
        *errors |= ERR_ENUM_SET_ARG;
        return;
      }
      used_sets |= 1ULL << set;
      // The mask covers the whole set and not just the chosen value. If a set holds the values 1
      // and 2, choosing 1 gives mask 3, and a 2 stored earlier is cleared.
      for (int j = 0; e.values()[j].arg(); ++j)
        if ((e.values()[j].flags >> ENUM_SET_SHIFT) == set)
          accumulated_mask |= e.values()[j].value;
      accumulated |= v;
    }
    if (!comma)
      break;
    p = comma + 1;
  }
  *mask = accumulated_mask;
  // For the negated form the value stays 0 while the mask is filled, so the store clears the
  // listed bits.
  if (positive)
    *value = accumulated;
}

// Decodes the option at argv[0], which must begin with a dash, and returns the number of words
// used, from 1 to 4. The array must end with a null pointer, since that is how a missing separate
// argument is noticed. Problems are only recorded in the error bits.
unsigned decode_cmdline_option(const char *const *argv, unsigned lang_mask,
                               decoded_option *out) {
  size_t index = find_option(argv[0] + 1, lang_mask);
  unsigned extra = 0;
  long adjust = 0;
  int64_t value = 1, mask = 0;
  const char *arg = nullptr;
  const char *warn = nullptr;
  int errors = 0;
  unsigned consumed = 1;
  bool unrecognized = false;

  if (index == OPTION_UNRECOGNIZED) {
    // Tries the map in order, and the first rewriting that names a known option wins.
    // "--warn-no-foo" is first tried as "-Wno-foo"; if no row has that name, the later
    // "--warn-no-" row finds "-Wfoo" and sets value 0. Reordering the rows can therefore change
    // the meaning of a word.
    for (const option_prefix_row &p : option_prefix_map) {
      if (!starts_with(argv[0], p.prefix))
        continue;
      unsigned ex = 0;
      const char *rest;
      if (p.second_prefix) {
        if (!argv[1] || !starts_with(argv[1], p.second_prefix))
          continue;
        // The option name continues in the next word, as in "--std" followed by "c99", so one
        // extra word is used up.
        ex = 1;
        rest = argv[1] + strlen(p.second_prefix);
      } else {
        rest = argv[0] + strlen(p.prefix);
      }
      if (p.needs_more && rest[0] == '\0')
        continue;
      const char *word = option_concat(p.replacement, rest, nullptr);
      size_t found = find_option(word + 1, lang_mask);
      if (found == OPTION_UNRECOGNIZED)
        continue;
      index = found;
      extra = ex;
      // Remembers how much longer the written prefix is than its replacement, to find the argument
      // in the original word. For "--warn-foo=3" and a row "-Wfoo=" it is 7 - 2 = 5, and the
      // argument starts at 5 + 1 + 5 = 11, on the "3". It is negative when the second prefix is
      // shorter: "--std" "c99" gives 0 - 5, which leads to the start of "c99".
      adjust = static_cast<long>(strlen(p.second_prefix ? p.second_prefix
                                                        : p.prefix)) -
               static_cast<long>(strlen(p.replacement));
      if (p.negated)
        value = 0;
      break;
    }
    if (index == OPTION_UNRECOGNIZED) {
      arg = argv[0];
      unrecognized = true;
    }
  }

  // The row exists but has no negative form, so the word as a whole counts as unrecognized.
  if (!unrecognized && value == 0 && option_table[index].reject_negative()) {
    index = OPTION_UNRECOGNIZED;
    arg = argv[0];
    errors = ERR_NEGATIVE;
    unrecognized = true;
  }

  if (!unrecognized) {
    const option_descriptor *o = &option_table[index];
    if (o->disabled())
      errors |= ERR_DISABLED;
    warn = o->warn_message();
    if (o->kind == VAR_size)
      value = 0;

    // Arguments.
    bool separate =
        o->separate() && !(o->no_driver_arg() && (lang_mask & FLAG_DRIVER));
    // The attribute holds the words beyond the first, from 0 to 3, so an option takes 1 to 4
    // separate words.
    unsigned max_separate = separate ? o->separate_nargs() + 1 : 0;
    bool separate_given = false;
    consumed = extra + 1;
    if (o->joined()) {
      arg = argv[extra] + o->text_length + 1 + adjust;
      // Nothing follows the joined text. If the row also takes separate arguments the next word is
      // used, otherwise the null argument is recorded below as missing. A row with missing_ok
      // keeps the empty string.
      if (*arg == '\0' && !o->missing_ok()) {
        if (separate) {
          arg = argv[extra + 1];
          if (arg) {
            separate_given = true;
            consumed = extra + 2;
          }
        } else {
          arg = nullptr;
        }
      }
    } else if (separate) {
      arg = argv[extra + 1];
      unsigned found = 0;
      // Counts the words up to the terminating null, so that consumed doesn't run past the end of
      // the array when some are missing.
      for (; found < max_separate; ++found)
        if (!argv[extra + 1 + found]) {
          errors |= ERR_MISSING_ARG;
          break;
        }
      if (found)
        separate_given = true;
      consumed = extra + 1 + found;
    }
    if ((o->joined() || separate) && !arg)
      errors |= ERR_MISSING_ARG;

    // Aliases.
    if (o->alias_target != N &&
        (!o->separate_alias() || separate_given)) {
      unsigned target = o->alias_target;
      // These targets are not table rows. From here on the index is outside the table, and the
      // checks below that need a row are skipped.
      if (target == OPTION_IGNORE || target == OPTION_WARN_REMOVED) {
        index = target;
        arg = nullptr;
      } else {
        // The sign moves into the argument: the positive form passes alias_arg, the negative one
        // neg_alias_arg, and the value becomes 1 in both cases.
        if (o->neg_alias_arg()) {
          if (!o->alias_arg() || arg || o->negative_alias())
            COMMON_CHECK_FAILED("decode_cmdline_option");
          arg = value ? o->alias_arg() : o->neg_alias_arg();
          value = 1;
        } else if (o->alias_arg()) {
          if (value != 1 || arg)
            COMMON_CHECK_FAILED("decode_cmdline_option");
          arg = o->alias_arg();
        }
        if (o->negative_alias())
          value = !value;
        const option_descriptor &t = option_table[target];
        // Aliases are followed for one step only, so a target must not itself be an alias.
        if (t.alias_target != N)
          COMMON_CHECK_FAILED("decode_cmdline_option");
        if (value == 0 && t.reject_negative())
          COMMON_CHECK_FAILED("decode_cmdline_option");
        if (o->separate_nargs() != t.separate_nargs() && !o->separate_alias())
          COMMON_CHECK_FAILED("decode_cmdline_option");
        index = target;
        // The target's argument rules are those of its own row under the
        // same mask: a no-driver-arg target takes no separate word in the
        // driver, just as its alias did not.
        bool target_separate =
            t.separate() && !(t.no_driver_arg() && (lang_mask & FLAG_DRIVER));
        if (!(errors & ERR_MISSING_ARG)) {
          // The argument has to suit the target as well. One that takes an argument gets "" if it
          // may be missing, and one that takes none must not receive any. With a missing argument
          // already recorded there is nothing to check.
          if (t.joined() || target_separate) {
            if (!arg && t.missing_ok())
              arg = "";
            else if (!arg)
              COMMON_CHECK_FAILED("decode_cmdline_option");
          } else if (arg) {
            COMMON_CHECK_FAILED("decode_cmdline_option");
          }
        }
        if (t.warn_message()) {
          if (warn)
            COMMON_CHECK_FAILED("decode_cmdline_option");
          warn = t.warn_message();
        }
        if (t.disabled())
          errors |= ERR_DISABLED;
        // From here on the argument rules, the language and the conversion are those of the target
        // row.
        o = &t;
      }
    }

    if (index < N) {
      // Language.
      if (!option_ok_for_language(*o, lang_mask)) {
        errors |= ERR_WRONG_LANG;
      } else if (index == OPT_Werror_ && !strchr(argv[0], ',') &&
                 strlen(argv[0]) >= 8) {
        // Checks the warning named by "-Werror=": offset 7 of "-Werror=unused" is "=unused", and
        // replacing its first character gives "Wunused", the form that find_option expects. A list
        // with commas is not checked here.
        std::string warning = argv[0] + 7;
        warning[0] = 'W';
        size_t w = find_option(warning.c_str(), lang_mask);
        if (w != OPTION_UNRECOGNIZED &&
            !option_ok_for_language(option_table[w], lang_mask))
          errors |= ERR_WRONG_LANG;
      }

      if (arg && o->tolower()) {
        size_t n = strlen(arg);
        // Lowers a copy, since the argument may point into the caller's word. The loop includes
        // the null byte.
        char *lower = option_obstack_alloc(n + 1);
        for (size_t i = 0; i <= n; ++i)
          lower[i] = static_cast<char>(
              tolower(static_cast<unsigned char>(arg[i])));
        arg = lower;
      }

      if (arg && (o->uinteger() || o->host_wide_int())) {
        int error = 0;
        // An empty argument counts as 0. A number that saturated at UINT64_MAX becomes -1 in the
        // signed value, so a range starting at 0 refuses it below.
        value = *arg ? static_cast<int64_t>(
                           parse_integral_argument(arg, &error, o->byte_size()))
                     : 0;
        if (error)
          errors |= ERR_UINT_ARG;
        // A range_max of -1 means that the row has no range. A failed conversion can set this bit
        // as well, but report_decoding_error looks at ERR_UINT_ARG first.
        if (o->range_max != -1 &&
            (value < o->range_min || value > o->range_max))
          errors |= ERR_INT_RANGE_ARG;
      }

      if (arg && o->kind == VAR_enum)
        decode_enum_argument(*o, &arg, &value, &mask, &errors, lang_mask);
    }
  }

  out->option_index = static_cast<unsigned>(index);
  out->warn_message = warn;
  out->arg = arg;
  out->value = value;
  out->mask = mask;
  out->errors = errors;
  // An unrecognized option uses only its own word, so the next one is decoded afresh.
  if (unrecognized)
    consumed = 1;
  if (consumed < 1 || consumed > 4)
    COMMON_CHECK_FAILED("decode_cmdline_option");
  out->canonical_count = static_cast<int>(consumed);
  for (unsigned i = 0; i < 4; ++i)
    out->canonical[i] = unrecognized && i < consumed ? argv[i] : nullptr;
  if (index < N) {
    generate_canonical_option(index, arg, value, out);
    const option_descriptor &o = option_table[index];
    if (o.separate_nargs() > 0) {
      for (int i = 1; i <= o.separate_nargs(); ++i)
        out->canonical[out->canonical_count + i - 1] =
            argv[extra + 1 + static_cast<unsigned>(i)];
      out->canonical_count += o.separate_nargs();
    }
  }
  out->as_written = join_written(argv, consumed);
  return consumed;
}

// ---------------------------------------------------------------------------
// Decoding a whole vector.
// ---------------------------------------------------------------------------

static bool cancels(size_t earlier, size_t later) {
  // Follow the cancel ring from the later option until it comes back.
  size_t j = later;
  // The limit on steps ends the walk even if the links run into a loop that doesn't contain the
  // later option.
  for (size_t steps = 0; steps <= N; ++steps) {
    int next = option_table[j].neg_index;
    if (next < 0)
      return false;
    // Tested before the return to the start, so an option whose ring is only itself cancels its
    // own earlier use.
    if (static_cast<size_t>(next) == earlier)
      return true;
    if (static_cast<size_t>(next) == later)
      return false;
    j = static_cast<size_t>(next);
  }
  return false;
}

static bool on_cancel_ring(size_t row) {
  const option_descriptor &o = option_table[row];
  if (o.neg_index < 0)
    return false;
  // A joined option takes part only if it has no negative form and links to itself, in which case
  // its last use replaces the earlier ones. Other joined options stay, since their arguments may
  // differ.
  return !o.joined() ||
         (o.reject_negative() && static_cast<size_t>(o.neg_index) == row);
}

static bool is_special(unsigned index) {
  // These codes don't name a table row, so they are tested before the table is indexed with them.
  return index == OPTION_UNRECOGNIZED || index == OPTION_IGNORE ||
         index == OPTION_WARN_REMOVED || index == OPTION_PROGRAM_NAME ||
         index == OPTION_INPUT_FILE;
}

// Drops options that a later one cancels, so that their values are not stored and their handlers
// don't run. Takes over *OPTIONS, frees it and puts a new array in its place. The order of the
// records that stay is kept, apart from the two moved to the front.
static void prune_options(decoded_option **options, unsigned *count) {
  decoded_option *old = *options;
  unsigned n = *count;
  decoded_option *kept =
      static_cast<decoded_option *>(must_malloc((n ? n : 1) * sizeof *kept));
  unsigned kept_count = 0;
  int last_complain = -1, last_color = -1;
  for (unsigned i = 0; i < n; ++i) {
    const decoded_option &d = old[i];
    // Options with errors are kept for read_cmdline_option to report. A wrong language alone
    // doesn't protect an option from being cancelled.
    if ((d.errors & ~ERR_WRONG_LANG) || is_special(d.option_index)) {
      kept[kept_count++] = d;
      continue;
    }
    if (d.option_index >= N)
      COMMON_CHECK_FAILED("prune_options");
    if (d.option_index == OPT_Wcomplain_wrong_lang) {
      // Only the index is noted, so a later use overwrites it and the earlier ones drop out. The
      // colour option below works the same way.
      last_complain = static_cast<int>(i);
      continue;
    }
    if (d.option_index == OPT_fdiagnostics_color_) {
      last_color = static_cast<int>(i);
      continue;
    }
    const option_descriptor &o = option_table[d.option_index];
    if (o.neg_index < 0 ||
        (o.joined() && !(o.reject_negative() &&
                         static_cast<size_t>(o.neg_index) == d.option_index))) {
      kept[kept_count++] = d;
      continue;
    }
    bool cancelled = false;
    for (unsigned j = i + 1; j < n && !cancelled; ++j) {
      const decoded_option &later = old[j];
      // A faulty later option can't cancel a good earlier one, as its value won't be stored.
      if ((later.errors & ~ERR_WRONG_LANG) || is_special(later.option_index))
        continue;
      if (later.option_index >= N)
        COMMON_CHECK_FAILED("prune_options");
      if (on_cancel_ring(later.option_index) &&
          cancels(d.option_index, later.option_index))
        cancelled = true;
    }
    if (!cancelled)
      kept[kept_count++] = d;
  }

  // The colour rule and the wrong-language complaint take effect before any
  // message, so the last of each moves to the front.
  unsigned front = (last_complain >= 0) + (last_color >= 0);
  if (front) {
    decoded_option *result = static_cast<decoded_option *>(
        must_malloc((kept_count + front) * sizeof *result));
    unsigned r = 0;
    // The first record, normally the program name, keeps its place and the moved options follow
    // it.
    if (kept_count)
      result[r++] = kept[0];
    if (last_complain >= 0)
      result[r++] = old[last_complain];
    if (last_color >= 0)
      result[r++] = old[last_color];
    for (unsigned i = 1; i < kept_count; ++i)
      result[r++] = kept[i];
    free(kept);
    kept = result;
    kept_count = r;
  }
  free(old);
  *options = static_cast<decoded_option *>(
      must_realloc(kept, (kept_count ? kept_count : 1) * sizeof *kept));
  *count = kept_count;
}

// Decodes argv[0] as the program name and the other words as options or input files. ARGV needs a
// null after its last word and may be changed, and the caller receives the array of records.
void decode_option_vector(unsigned argc, const char **argv, unsigned lang_mask,
                          decoded_option **options, unsigned *count) {
  init_option_obstack();
  unsigned capacity = argc ? argc : 1;
  decoded_option *opts =
      static_cast<decoded_option *>(must_malloc(capacity * sizeof *opts));
  unsigned n = 0;
  if (argc) {
    decoded_option &p = opts[n++];
    make_input_file_option(argv[0], &p);
    // Built as an input file and then relabelled, so only the index sets it apart.
    p.option_index = OPTION_PROGRAM_NAME;
  }
  static const char *const plain_output[] = {
      "-fno-diagnostics-show-caret", "-fno-diagnostics-show-line-numbers",
      "-fdiagnostics-color=never", "-fdiagnostics-urls=never",
      "-fdiagnostics-path-format=separate-events"};
  for (unsigned i = 1; i < argc;) {
    const char *word = argv[i];
    // A lone "-" counts as an input file, not as an option.
    if (word[0] != '-' || word[1] == '\0') {
      make_input_file_option(word, &opts[n++]);
      ++i;
      continue;
    }
    if (strcmp(word, "--param") == 0 && i + 1 < argc) {
      // Joins "--param" "x=1" into "--param=x=1" in the second slot and goes on from there, so
      // parameters have a single form to decode. A "--param" at the very end takes the normal
      // path.
      argv[i + 1] = option_concat("--param", "=", argv[i + 1], nullptr);
      ++i;
      continue;
    }
    if (strcmp(word, "-fdiagnostics-plain-output") == 0) {
      // One word otherwise gives at most one record, which is what the capacity counts. This one
      // gives five, hence four more.
      capacity += 4;
      opts = static_cast<decoded_option *>(
          must_realloc(opts, capacity * sizeof *opts));
      for (const char *w : plain_output) {
        // A null-terminated array of its own keeps the decoder from taking the user's next word as
        // an argument. The strings are static, so records may go on pointing to them.
        const char *one[2] = {w, nullptr};
        decode_cmdline_option(one, lang_mask, &opts[n++]);
      }
      ++i;
      continue;
    }
    unsigned used = decode_cmdline_option(argv + i, lang_mask, &opts[n++]);
    i += used;
  }
  *options = opts;
  *count = n;
  prune_options(options, count);
}

// ---------------------------------------------------------------------------
// Dispatch.
// ---------------------------------------------------------------------------

// Reclassification of an option's diagnostics goes through this one place.
static void reclassify_option_diagnostics(diagnostic_state *dc, size_t row,
                                          int kind, location_t loc) {
  diagnostic_classify_option(dc, static_cast<int>(row),
                             static_cast<diagnostic_kind>(kind), loc);
}

// Joins the candidates with blanks into *LIST_TEXT, which the caller must free, and returns the
// closest match to ARG or null. An empty list is an internal error, so callers test for it first.
const char *candidates_list_and_hint(const char *arg, char **list_text,
                                     const char *const *candidates,
                                     size_t count) {
  if (count == 0)
    COMMON_CHECK_FAILED("candidates_list_and_hint");
  std::string list;
  for (size_t i = 0; i < count; ++i) {
    if (i)
      list += ' ';
    list += candidates[i];
  }
  *list_text = must_strdup(list.c_str());
  return find_closest_string(arg, candidates, count);
}

static void report_enum_error(location_t loc, size_t row,
                              const char *as_written, const char *arg,
                              unsigned lang_mask) {
  const option_descriptor &o = option_table[row];
  const option_enum_descriptor &e = option_enum_table[o.enum_index];
  // The error and its note form one group.
  struct group {
    // The destructor closes the group on the early return below as well.
    group() { diagnostic_group_begin(global_diagnostic_state); }
    ~group() { diagnostic_group_end(global_diagnostic_state); }
  } in_group;
  if (e.unrecognized_message())
    error_at_location(loc, e.unrecognized_message(), arg);
  else
    error_at_location(loc, "unrecognized argument in option %qs", as_written);
  std::vector<const char *> candidates;
  for (int i = 0; e.values()[i].arg(); ++i)
    if (enum_value_acceptable(e.values()[i], lang_mask))
      candidates.push_back(e.values()[i].arg());
  if (candidates.empty())
    return;
  char *list = nullptr;
  const char *hint = candidates_list_and_hint(arg, &list, candidates.data(),
                                              candidates.size());
  if (hint)
    inform_at_location(loc, "valid arguments to %qs are: %s; did you mean %qs?",
                       o.text(), list, hint);
  else
    inform_at_location(loc, "valid arguments to %qs are: %s", o.text(), list);
  free(list);
}

// Reports one problem and returns true, or returns false if there was nothing it handles, as with
// a lone ERR_WRONG_LANG. The order of the tests decides which of several errors the user sees.
bool report_decoding_error(location_t loc, size_t row, const char *as_written,
                           const char *arg, int errors, unsigned lang_mask) {
  const option_descriptor &o = option_table[row];
  if (errors & ERR_DISABLED) {
    error_at_location(loc,
                      "command-line option %qs is not supported by this "
                      "configuration",
                      as_written);
    return true;
  }
  if (errors & ERR_MISSING_ARG) {
    if (o.missing_argument_message())
      error_at_location(loc, o.missing_argument_message(), as_written);
    else
      error_at_location(loc, "missing argument to %qs", as_written);
    return true;
  }
  if (errors & ERR_UINT_ARG) {
    if (o.byte_size())
      error_at_location(loc,
                        "argument to %qs should be a non-negative integer "
                        "optionally followed by a size unit",
                        o.text());
    else
      error_at_location(loc, "argument to %qs should be a non-negative integer",
                        o.text());
    return true;
  }
  if (errors & ERR_INT_RANGE_ARG) {
    error_at_location(loc, "argument to %qs is not between %d and %d", o.text(),
                      o.range_min, o.range_max);
    return true;
  }
  if (errors & ERR_ENUM_SET_ARG) {
    const option_enum_descriptor &e = option_enum_table[o.enum_index];
    std::vector<std::string> elements;
    const char *p = arg ? arg : "";
    for (;;) {
      const char *comma = strchr(p, ',');
      // Splits in the same way as decode_enum_argument, so the empty element that it refused turns
      // up here too. The copies give each element its own null byte.
      elements.emplace_back(p, comma ? static_cast<size_t>(comma - p)
                                     : strlen(p));
      if (!comma)
        break;
      p = comma + 1;
    }
    uint64_t used = 0;
    int remembered = -1;  // the later element of a conflicting pair
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::string &el = elements[i];
      int64_t v;
      int idx = el.empty() ? -1
                           : enum_argument_to_value(e.values(), el.c_str(), 0,
                                                    &v, lang_mask);
      if (idx < 0) {
        report_enum_error(loc, row, as_written, el.c_str(), lang_mask);
        return true;
      }
      // Only lists with numbered sets can conflict; for the others just the unknown names matter.
      if (o.variable_value != 1)
        continue;
      int set = e.values()[idx].flags >> ENUM_SET_SHIFT;
      // A value without a set gets bit 0 and so doesn't clash with anything.
      uint64_t bit = set >= 1 && set <= 63 ? 1ULL << set : 0;
      // Second pass: the later element of the pair is known, and the first element of the same set
      // is its partner. In "a,b,c" with a and c in one set, the first pass stops at c, and this
      // one meets a at once and names both.
      if (remembered >= 0) {
        int later_set = 0;
        int64_t lv;
        int lidx = enum_argument_to_value(
            e.values(), elements[static_cast<size_t>(remembered)].c_str(), 0,
            &lv, lang_mask);
        if (lidx >= 0)
          later_set = e.values()[lidx].flags >> ENUM_SET_SHIFT;
        if (set == later_set) {
          const std::string &later = elements[static_cast<size_t>(remembered)];
          error_at_location(loc, "invalid argument in option %qs", as_written);
          if (el == later)
            inform_at_location(loc,
                               "%qs specified multiple times in the same option",
                               el.c_str());
          else
            inform_at_location(loc,
                               "%qs is mutually exclusive with %qs and cannot "
                               "be specified together",
                               el.c_str(), later.c_str());
          return true;
        }
        continue;
      }
      if (used & bit) {
        remembered = static_cast<int>(i);
        used = bit;
        // The loop's increment wraps this back to 0.
        i = static_cast<size_t>(-1);  // rescan from the first element
        continue;
      }
      used |= bit;
    }
    return false;
  }
  if (errors & ERR_ENUM_ARG) {
    report_enum_error(loc, row, as_written, arg, lang_mask);
    return true;
  }
  return false;
}

// Carries out one decoded record: first the warning, then the special codes, the errors, and last
// the store and the handlers. The special codes have to come before anything that uses the index
// as a table row.
void read_cmdline_option(option_state *opts, option_state *opts_set,
                         const decoded_option *decoded, location_t loc,
                         unsigned lang_mask,
                         const option_handler_set *handlers,
                         diagnostic_state *dc) {
  if (decoded->warn_message)
    warning_at_location(loc, 0, decoded->warn_message, decoded->as_written);
  if (decoded->option_index == OPTION_UNRECOGNIZED) {
    // The callback decides whether the error is printed; on false nothing more is said here.
    if (handlers->unrecognized_callback(decoded))
      error_at_location(loc, "unrecognized command-line option %qs",
                        decoded->arg);
    return;
  }
  if (decoded->option_index == OPTION_IGNORE)
    return;
  if (decoded->option_index == OPTION_WARN_REMOVED) {
    // Only the positive form of a removed switch gives a warning.
    if (decoded->value)
      warning_at_location(loc, 0, "switch %qs is no longer supported",
                          decoded->as_written);
    return;
  }
  if (decoded->errors &&
      report_decoding_error(loc, decoded->option_index, decoded->as_written,
                            decoded->arg, decoded->errors, lang_mask))
    return;
  // Reached only if no other error was reported, so a bad argument takes precedence over the wrong
  // language.
  if (decoded->errors & ERR_WRONG_LANG) {
    handlers->wrong_language_callback(decoded, lang_mask);
    return;
  }
  if (decoded->errors)
    COMMON_CHECK_FAILED("read_cmdline_option");
  if (!dispatch_option(opts, opts_set, decoded, lang_mask,
                       OPTION_KIND_UNSPECIFIED, loc, handlers, false, dc))
    error_at_location(loc, "unrecognized command-line option %qs",
                      decoded->as_written);
}

bool dispatch_option(option_state *opts, option_state *opts_set,
                     const decoded_option *decoded, unsigned lang_mask,
                     int kind, location_t loc,
                     const option_handler_set *handlers, bool generated,
                     diagnostic_state *dc) {
  size_t row = decoded->option_index;
  const option_descriptor &o = option_table[row];
  // Stored before the handlers run, so they see the new value. For a generated option the explicit
  // marks are withheld, which lets later implications still change it.
  if (o.has_variable())
    store_option_value(opts, generated ? nullptr : opts_set, row,
                       decoded->value, decoded->arg, kind, loc, dc,
                       decoded->mask);
  // More than one handler can run, as each with a mask bit in common with the row's flags is
  // called in turn. The first that returns false ends the dispatch.
  for (unsigned i = 0; i < handlers->handler_count; ++i) {
    if (!(o.flags & handlers->handlers[i].mask))
      continue;
    if (!handlers->handlers[i].handler(opts, opts_set, decoded, lang_mask, kind,
                                       loc, handlers, dc,
                                       handlers->target_override_hook))
      return false;
  }
  return true;
}

// Writes VALUE or ARG into the variable of ROW, in the way its kind requires, and marks the same
// field of OPTS_SET if that is given. Rows without a variable return early, before any
// reclassification. MASK matters only for enum lists. Strings are stored as pointers, so ARG must
// outlive the state.
void store_option_value(option_state *opts, option_state *opts_set,
                        size_t row, int64_t value, const char *arg, int kind,
                        location_t loc, diagnostic_state *dc, int64_t mask) {
  const option_descriptor &o = option_table[row];
  void *var = option_variable_address(row, opts);
  if (!var)
    return;
  if (kind != OPTION_KIND_UNSPECIFIED && dc)
    reclassify_option_diagnostics(dc, row, kind, loc);
  // The marks lie in a state of the same layout, so the same row finds its mark at the matching
  // field.
  void *twin = opts_set ? option_variable_address(row, opts_set) : nullptr;
  bool wide = o.host_wide_int();
  switch (o.kind) {
  case VAR_integer:
    if (wide) {
      *static_cast<int64_t *>(var) = value;
      if (twin)
        *static_cast<int64_t *>(twin) = 1;
    } else if (value > INT_MAX) {
      error_at_location(loc, "argument to %qs is bigger than %d", o.text(),
                        INT_MAX);
    } else {
      *static_cast<int *>(var) = static_cast<int>(value);
      if (twin)
        *static_cast<int *>(twin) = 1;
    }
    break;
  case VAR_equal: {
    // The negative form stores the logical opposite: for a variable_value of 3 the positive form
    // stores 3 and the negative 0, and for 0 they store 0 and 1.
    int64_t v = value ? o.variable_value : !o.variable_value;
    if (wide)
      *static_cast<int64_t *>(var) = v;
    else
      *static_cast<int *>(var) = static_cast<int>(v);
    if (twin) {
      if (wide)
        *static_cast<int64_t *>(twin) = 1;
      else
        *static_cast<int *>(twin) = 1;
    }
    break;
  }
  case VAR_bit_set:
  case VAR_bit_clear: {
    int bits = static_cast<int>(o.variable_value);
    // Set and clear rows are mirror images. With bits 0x10, a set row with value 1 and a clear row
    // with value 0 both turn the bit on; the other two cases turn it off.
    if ((value != 0) == (o.kind == VAR_bit_set))
      *static_cast<int *>(var) |= bits;
    else
      *static_cast<int *>(var) &= ~bits;
    // Marks only this row's bits, since other options may share the same word.
    if (twin)
      *static_cast<int *>(twin) |= bits;
    break;
  }
  case VAR_size:
    if (wide) {
      *static_cast<int64_t *>(var) = value;
      if (twin)
        *static_cast<int64_t *>(twin) = value;
    } else {
      *static_cast<int *>(var) = static_cast<int>(value);
      if (twin)
        *static_cast<int *>(twin) = static_cast<int>(value);
    }
    break;
  case VAR_string:
    *static_cast<const char **>(var) = arg;
    // The empty string is only a non-null mark for option_explicitly_set; the text itself is not
    // copied there.
    if (twin)
      *static_cast<const char **>(twin) = "";
    break;
  case VAR_enum: {
    const option_enum_descriptor &e = option_enum_table[o.enum_index];
    // Replaces just the masked bits. With 10 stored, mask 3 and value 1, the 8 survives and the
    // result is 9.
    if (mask)
      e.set(var, static_cast<int>(value | (e.get(var) & ~mask)));
    else
      e.set(var, static_cast<int>(value));
    if (twin)
      e.set(twin, 1);
    break;
  }
  case VAR_deferred: {
    deferred_option_vector *&v = *static_cast<deferred_option_vector **>(var);
    if (!v)
      v = static_cast<deferred_option_vector *>(must_calloc(1, sizeof *v));
    // Grows from 4 by doubling. Uses of a deferred option are appended rather than overwritten, so
    // their order is kept.
    if (v->length == v->capacity) {
      v->capacity = v->capacity ? v->capacity * 2 : 4;
      v->items = static_cast<deferred_option *>(
          must_realloc(v->items, v->capacity * sizeof *v->items));
    }
    v->items[v->length++] = {static_cast<unsigned>(row), arg,
                             static_cast<int>(value)};
    if (twin)
      *static_cast<void **>(twin) = v;
    break;
  }
  }
}

// Builds a record for ROW and dispatches it as if it had been written, skipping the error reports
// of read_cmdline_option. The caller must pass an argument that is already valid. The record lives
// only for this call.
bool handle_implied_option(option_state *opts, option_state *opts_set,
                           size_t row, const char *arg, int64_t value,
                           unsigned lang_mask, int kind, location_t loc,
                           const option_handler_set *handlers, bool generated,
                           diagnostic_state *dc) {
  decoded_option d;
  generate_option(row, arg, value, lang_mask, &d);
  return dispatch_option(opts, opts_set, &d, lang_mask, kind, loc, handlers,
                         generated, dc);
}

// Sets the diagnostic kind of a warning and, with IMPLY, turns the warning on as well. The
// argument goes through the same conversions as on the command line, and a bad one is reported at
// once, after the kind has already been changed.
void control_warning_option(size_t row, int kind, const char *arg, bool imply,
                            location_t loc, unsigned lang_mask,
                            const option_handler_set *handlers,
                            option_state *opts, option_state *opts_set,
                            diagnostic_state *dc) {
  if (row < N && option_table[row].alias_target != N) {
    const option_descriptor &a = option_table[row];
    // Here the option is only named, with neither a sign nor a separate word, so an alias that
    // depends on either can't be resolved.
    if (a.separate_alias() || a.negative_alias())
      COMMON_CHECK_FAILED("control_warning_option");
    if (a.alias_arg())
      arg = a.alias_arg();
    row = a.alias_target;
  }
  if (row == OPTION_IGNORE || row == OPTION_WARN_REMOVED)
    return;
  if (dc)
    reclassify_option_diagnostics(dc, row, kind, loc);
  const option_descriptor &o = option_table[row];
  // Other kinds, such as bits and strings, are reclassified but not switched on.
  if (!imply ||
      !(o.kind == VAR_integer || o.kind == VAR_size || o.kind == VAR_enum))
    return;
  int64_t value = 1;
  // An empty argument counts as none unless the row allows it, and a joined row then reports it as
  // missing.
  if (arg && !*arg && !o.missing_ok())
    arg = nullptr;
  if (o.joined() && !arg) {
    report_decoding_error(loc, row, o.text(), nullptr, ERR_MISSING_ARG,
                          lang_mask);
    return;
  }
  if (arg && (o.uinteger() || o.host_wide_int())) {
    int error = 0;
    value = *arg ? static_cast<int64_t>(
                       parse_integral_argument(arg, &error, o.byte_size()))
                 : 0;
    if (error) {
      report_decoding_error(loc, row, o.text(), arg, ERR_UINT_ARG, lang_mask);
      return;
    }
  }
  if (arg && o.kind == VAR_enum) {
    const option_enum_descriptor &e = option_enum_table[o.enum_index];
    int64_t v;
    if (enum_argument_to_value(e.values(), arg, 0, &v, lang_mask) < 0) {
      report_decoding_error(loc, row, o.text(), arg, ERR_ENUM_ARG, lang_mask);
      return;
    }
    const char *canonical;
    enum_value_to_argument(e.values(), &canonical, static_cast<int>(v),
                           lang_mask);
    if (!canonical)
      COMMON_CHECK_FAILED("control_warning_option");
    arg = canonical;
    value = v;
  }
  // Not marked as generated, so the option counts as set explicitly and implications won't
  // override it.
  handle_implied_option(opts, opts_set, row, arg, value, lang_mask, kind, loc,
                        handlers, false, dc);
}

// ---------------------------------------------------------------------------
// Generated implications.
// ---------------------------------------------------------------------------

bool option_explicitly_set(size_t row, const option_state *opts_set) {
  const option_descriptor &o = option_table[row];
  const void *twin = option_variable_address(row, opts_set);
  if (!twin)
    return false;
  // Reads the marks as store_option_value leaves them: a non-null pointer for strings and deferred
  // options, the row's own bits for bit options, and a nonzero number for the rest.
  switch (o.kind) {
  case VAR_string:
  case VAR_deferred:
    return *static_cast<const void *const *>(twin) != nullptr;
  case VAR_bit_set:
  case VAR_bit_clear:
    return (*static_cast<const int *>(twin) & o.variable_value) != 0;
  default:
    return o.host_wide_int() ? *static_cast<const int64_t *>(twin) != 0
                             : *static_cast<const int *>(twin) != 0;
  }
}

// Passes the value of ROW on to the options it implies. LANG_BIT selects the table entries of the
// current language.
bool apply_option_implications(unsigned lang_bit, option_state *opts,
                               option_state *opts_set, size_t row,
                               int64_t value, unsigned lang_mask, int kind,
                               location_t loc,
                               const option_handler_set *handlers,
                               diagnostic_state *dc) {
  for (unsigned i = 0; i < option_implication_count; ++i) {
    const option_implication &imp = option_implications[i];
    if (imp.option != row || !(imp.lang_mask & lang_bit))
      continue;
    // An explicit setting made earlier wins over the implication; one made later simply overwrites
    // it. Without OPTS_SET nothing is held back.
    if (opts_set && option_explicitly_set(imp.implied, opts_set))
      continue;
    // A negative value_when_on copies the value as it is. Otherwise turning the option on gives
    // that number and turning it off gives 0: with 2 in the table, 1 becomes 2 and 0 stays 0.
    int64_t implied_value =
        imp.value_when_on < 0 ? value : (value ? imp.value_when_on : 0);
    // Passed as generated, so the implied option isn't marked as explicit.
    handle_implied_option(opts, opts_set, imp.implied, nullptr, implied_value,
                          lang_mask, kind, loc, handlers, true, dc);
  }
  return true;
}
