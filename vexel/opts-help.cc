// Option help of a compiler proper, printed with printf on standard output.
// Each row and each enumerated value list is printed at most once per
// option state, however many classes ask for it.
#include "vexel/opts-help.h"

#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/intl.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Width to which item names are padded. A line has two blanks before the item and one after it, so
// descriptions start after 30 characters unless the item itself is longer than 27.
const unsigned left_column = 27;

// One class name accepted in a "--help=" list and the row flag it stands for. print_help_classes
// takes the first entry that begins with the user's text, ignoring case. No two names here share a
// first letter, so "w" already selects warnings; a new name with a shared prefix would make the
// table order matter.
struct help_class {
  const char *name;
  unsigned flag;
};
const help_class help_classes[] = {
    {"optimizers", FLAG_OPTIMIZATION}, {"target", FLAG_TARGET},
    {"warnings", FLAG_WARNING},        {"undocumented", FLAG_UNDOCUMENTED},
    {"params", FLAG_PARAMS},           {"joined", FLAG_JOINED},
    {"separate", FLAG_SEPARATE},       {"common", FLAG_COMMON},
};

// One byte per option row, allocated on first use, with zero meaning not yet handled. The array
// stays attached to OPTS, which is how later calls with the same state know what to skip.
unsigned char *help_printed(option_state *opts) {
  if (!opts->help_printed)
    opts->help_printed =
        static_cast<unsigned char *>(calloc(OPTION_ROW_COUNT, 1));
  return opts->help_printed;
}

// One byte per enumerated type: 0 for not wanted, 1 for wanted by a row just listed, 2 for already
// printed. print_option_help_lines moves the values forward and never back from 2.
unsigned char *help_enum_printed(option_state *opts) {
  if (!opts->help_enum_printed)
    opts->help_enum_printed =
        static_cast<unsigned char *>(calloc(OPTION_ENUM_COUNT, 1));
  return opts->help_enum_printed;
}

// Prints ITEM (ITEM_WIDTH bytes of it) in the left column and HELP beside
// it, broken at blanks, or after "-" and "/" that follow a letter, to fit
// COLUMNS; continuation lines have an empty left column.
void wrap_help(const char *help, const char *item, unsigned item_width,
               unsigned columns) {
  size_t remaining = strlen(help);
  do {
    unsigned wide = std::max(left_column, item_width);
    // With 80 columns and a short item the room is 80 - 3 - 27 = 50; a 40-character item leaves 37
    // on its own line. The comparison keeps the unsigned subtraction from wrapping in a narrow
    // terminal, where room becomes 0 and the text is broken at every opportunity.
    size_t room = columns >= wide + 3 ? columns - 3 - wide : 0;
    size_t len = remaining;
    if (room < len) {
      for (size_t i = 0; help[i]; ++i) {
        // LEN holds the last break point seen, and still equals REMAINING while none has been
        // found. A word longer than the room is therefore not cut: the scan runs on to the first
        // break after it, or to the end of the text.
        if (i >= room && len != remaining)
          break;
        if (help[i] == ' ')
          len = i;
        else if ((help[i] == '-' || help[i] == '/') && help[i + 1] != ' ' &&
                 i > 0 && isalpha(static_cast<unsigned char>(help[i - 1])))
          len = i + 1;
      }
    }
    printf("  %-*.*s %.*s\n", int(left_column), int(item_width), item, int(len),
           help);
    // The item is printed once. A zero precision makes printf emit only padding on continuation
    // lines, and the next pass computes its room from the plain left column again.
    item_width = 0;
    // Drops the blanks at the break, so continuation lines start with a word. A break after "-" or
    // "/" has no blank to drop and keeps that character on the line above.
    while (help[len] == ' ')
      ++len;
    help += len;
    remaining -= len;
  } while (remaining);
}

// The "[enabled]"/"[disabled]" part of a row that takes no joined argument.
void append_on_off_state(std::string &text, size_t row, unsigned lang_mask,
                         const option_state *opts) {
  const option_descriptor &o = option_table[row];
  // An alias has no state of its own to show, so the option it stands for is named instead,
  // followed by the alias argument if there is one.
  if (o.alias_target < OPTION_ROW_COUNT) {
    text += option_table[o.alias_target].text();
    if (o.alias_arg())
      text += o.alias_arg();
  } else if (o.alias_target == OPTION_IGNORE) {
    text += "[ignored]";
  } else {
    // A negative state means that neither word applies, and nothing is appended.
    int state = option_state_value(row, lang_mask, opts);
    if (state > 0)
      text += _("[enabled]");
    else if (state == 0)
      text += _("[disabled]");
  }
}

// The current value of ROW in place of its description ("-Q").
std::string state_text(size_t row, size_t item_length, unsigned lang_mask,
                       option_state *opts) {
  const option_descriptor &o = option_table[row];
  // The tabs line values up at column 40, given tab stops every 8. An item of 28 characters ends
  // the prefix at column 31, and two tabs lead to 32 and then 40; one of 29 ends it at 32, where a
  // single tab is enough.
  std::string text = item_length < left_column + 2 ? "\t\t" : "\t";
  if (o.has_variable() && o.kind != VAR_deferred) {
    unsigned langs = o.flags & LANG_ALL;
    // A row that belongs only to other languages has no meaningful value under LANG_MASK, so the
    // languages that accept it are listed instead. Rows without a language bit skip this test.
    if (langs && !(langs & lang_mask)) {
      text += _("[available in ");
      bool first = true;
      for (unsigned i = 0; i < LANG_COUNT; ++i)
        if (langs & (1u << i)) {
          if (!first)
            text += ", ";
          text += lang_names[i];
          first = false;
        }
      text += "]";
    } else if (!o.joined()) {
      append_on_off_state(text, row, lang_mask, opts);
    } else {
      // From here the variable is read according to its declared kind, since the address is
      // untyped. The integer case comes last and must stay the fallback after strings,
      // enumerations and 64-bit sizes.
      const void *var = option_variable_address(row, opts);
      char number[32];
      if (o.kind == VAR_string) {
        const char *s = *static_cast<const char *const *>(var);
        if (s)
          text += s;
      } else if (o.kind == VAR_enum) {
        const option_enum_descriptor &e = option_enum_table[o.enum_index];
        const char *spelling = nullptr;
        enum_value_to_argument(e.values(), &spelling, e.get(var), lang_mask);
        text += spelling ? spelling : _("[default]");
      } else if (o.host_wide_int()) {
        snprintf(number, sizeof number, "%llu bytes",
                 static_cast<unsigned long long>(
                     *static_cast<const int64_t *>(var)));
        text += number;
      } else {
        snprintf(number, sizeof number, "%i", *static_cast<const int *>(var));
        text += number;
      }
    }
  } else if (!o.joined()) {
    append_on_off_state(text, row, lang_mask, opts);
  }
  return text;
}

}  // namespace

// Walks the option table once, printing each selected row that this state has not shown, then
// prints the value lists those rows called for. A row is selected if it has all the bits of
// INCLUDE or at least one bit of ANY; a bit in EXCLUDE overrides both. An INCLUDE of 0 selects
// nothing by itself, so ANY must then do the selecting.
void print_option_help_lines(unsigned include, unsigned exclude, unsigned any,
                             unsigned columns, option_state *opts,
                             unsigned lang_mask) {
  bool found = false, displayed = false;
  unsigned char *printed = help_printed(opts);
  unsigned char *enum_printed = help_enum_printed(opts);
  std::vector<std::pair<size_t, const char **>> valid_values;

  for (size_t row = 0; row < OPTION_ROW_COUNT; ++row) {
    const option_descriptor &o = option_table[row];
    uint32_t flags = o.flags;
    if ((include == 0 || (flags & include) != include) && !(flags & any))
      continue;
    if (flags & exclude)
      continue;
    // Options known only to the driver are left out; a driver option that is also common, target
    // or language specific stays.
    if ((flags & FLAG_DRIVER) &&
        !(flags & (LANG_ALL | FLAG_COMMON | FLAG_TARGET)))
      continue;
    // When common options are asked for, a row limited to some of the languages is dropped, unless
    // the driver takes it too. A row that carries every language bit counts as common and stays.
    if ((include & FLAG_COMMON) && !(flags & FLAG_DRIVER) &&
        (flags & LANG_ALL) && (flags & LANG_ALL) != LANG_ALL)
      continue;
    // Set before the check for earlier printing, so that the closing messages can tell "nothing
    // matched" from "everything was already displayed".
    found = true;
    if (printed[row])
      continue;
    // The mark is set before the documentation check below, so a row skipped there as undocumented
    // also counts as handled.
    printed[row] = 1;

    const char *help = o.help();
    if (!help) {
      if (exclude & FLAG_UNDOCUMENTED)
        continue;
      help = "This option lacks documentation.";
    }
    help = _(help);

    // Alias and warning notes share one bounded buffer.
    char note[256];
    // An alias without help of its own gets a "Same as" text in place of the placeholder above;
    // one with help keeps it and has the note added. Text beyond 255 bytes is cut by snprintf.
    if (o.alias_target < OPTION_ROW_COUNT &&
        option_table[o.alias_target].help()) {
      const char *target = option_table[o.alias_target].text();
      if (o.help())
        snprintf(note, sizeof note, _("%s  Same as %s."), help, target);
      else if (o.alias_arg() && o.neg_alias_arg())
        snprintf(note, sizeof note,
                 _("Same as %s%s (or, in negated form, %s%s)."), target,
                 o.alias_arg(), target, o.neg_alias_arg());
      else if (o.alias_arg())
        snprintf(note, sizeof note, _("Same as %s%s."), target, o.alias_arg());
      else
        snprintf(note, sizeof note, _("Same as %s."), target);
      help = note;
    }
    if (o.warn_message()) {
      const char *sentence = _("Uses of this option are diagnosed.");
      // If HELP already points into the buffer, the sentence must be appended in place, because
      // snprintf may not read from the buffer it is writing. USED is at most 255, so the size
      // passed is at least 1 and the result stays terminated.
      if (help == note) {
        size_t used = strlen(note);
        snprintf(note + used, sizeof note - used, "  %s", sentence);
      } else {
        snprintf(note, sizeof note, "%s  %s", help, sentence);
        help = note;
      }
    }

    std::string item;
    // A tab in the help text separates a custom item spelling from the description. Without one,
    // the option's own name is the item.
    const char *tab = strchr(help, '\t');
    const char *description = help;
    if (tab) {
      item.assign(help, tab);
      description = tab + 1;
    } else {
      item = o.text();
    }

    // Declared outside the condition because DESCRIPTION may point into this string until
    // wrap_help returns.
    std::string state;
    if (!opts->quiet_flag) {
      state = state_text(row, item.size(), lang_mask, opts);
      description = state.c_str();
    }
    // A maximum of -1 marks a row without a range. Bounds of 0 and 100 add "<0,100>" to the name;
    // an item spelled out in the help text is left as written.
    if (!tab && o.range_max != -1) {
      char range[32];
      snprintf(range, sizeof range, "<%d,%d>", o.range_min, o.range_max);
      item += range;
    }
    wrap_help(description, item.c_str(), unsigned(item.size()), columns);
    displayed = true;

    if (o.kind == VAR_enum) {
      // Only requests the list, which is printed after all rows. A type already at 2 must not fall
      // back to 1, or its list would appear again.
      if (enum_printed[o.enum_index] != 2)
        enum_printed[o.enum_index] = 1;
    } else if (const char **values =
                   targetm_common.get_valid_option_values(int(row), nullptr)) {
      // The list belongs to the target.
      if (values[0])
        valid_values.emplace_back(row, values);
    }
  }

  if (!found) {
    if (include & LANG_ALL) {
      for (unsigned i = 0; i < LANG_COUNT; ++i)
        if (include & (1u << i))
          printf(_(" None found.  Use --help=%s to show *all* the options "
                   "supported by the %s front-end.\n"),
                 lang_names[i], lang_names[i]);
    } else {
      printf("%s", _(" No options with the desired characteristics were "
                     "found\n"));
    }
  } else if (!displayed) {
    printf("%s", _(" All options with the desired characteristics have "
                   "already been displayed\n"));
  }
  putchar('\n');

  for (unsigned i = 0; i < OPTION_ENUM_COUNT; ++i) {
    const option_enum_descriptor &e = option_enum_table[i];
    if (enum_printed[i] != 1 || !e.help())
      continue;
    printf("  %s\n    ", _(e.help()));
    size_t pos = 4;
    for (const option_enum_value *v = e.values(); v->arg(); ++v) {
      size_t len = strlen(v->arg());
      // The first value on a line goes to the other branch and gets no leading blank. With 80
      // columns and POS at 70, a value of 9 characters still fits (70 + 1 + 9 = 80), while one of
      // 10 starts a new line.
      if (pos > 4 && pos + 1 + len <= columns) {
        printf(" %s", v->arg());
        pos += len + 1;
      } else {
        if (pos > 4) {
          printf("\n    ");
          pos = 4;
        }
        printf("%s", v->arg());
        pos += len;
      }
    }
    printf("\n\n");
    enum_printed[i] = 2;
  }

  for (auto &entry : valid_values) {
    printf(_("  Known valid arguments for %s option:\n   "),
           option_table[entry.first].text());
    for (const char **v = entry.second; *v; ++v)
      printf(" %s", *v);
    printf("\n\n");
  }
}

// Chooses a title for the requested classes, prints it, and hands the same masks to
// print_option_help_lines. INCLUDE must hold a bit that has a title, or ANY must be nonzero;
// otherwise this ends in an internal error.
void print_specific_help(unsigned include, unsigned exclude, unsigned any,
                         option_state *opts, unsigned lang_mask) {
  // The width is looked up once and kept in OPTS, where 0 means not yet known. INT_MAX is replaced
  // by 80 so that the text is still wrapped.
  if (opts->help_columns == 0) {
    int columns = terminal_column_count();
    opts->help_columns = columns == INT_MAX ? 80 : columns;
  }

  const char *description = nullptr;
  const char *lang_name = "";
  // Bits are visited from low to high and each titled one replaces the description before it, so
  // the highest decides the title. The driver bit has none.
  for (unsigned i = 0; i <= 21; ++i) {
    unsigned flag = 1u << i;
    if (!(include & flag))
      continue;
    switch (flag) {
      case FLAG_PARAMS:
        description = "The following options control parameters";
        break;
      case FLAG_WARNING:
        description = "The following options control compiler warning messages";
        break;
      case FLAG_OPTIMIZATION:
        description = "The following options control optimizations";
        break;
      case FLAG_TARGET:
        description = "The following options are target specific";
        break;
      case FLAG_COMMON:
        description = "The following options are language-independent";
        break;
      case FLAG_DRIVER:
        break;
      default:
        if (i < LANG_COUNT) {
          description =
              exclude & LANG_ALL
                  ? "The following options are specific to just the language "
                  : "The following options are supported by the language ";
          lang_name = lang_names[i];
        }
        break;
    }
  }
  if (!description) {
    if (any) {
      description = any & LANG_ALL
                        ? "The following options are language-related"
                        : "The following options are language-independent";
    } else if (include & FLAG_UNDOCUMENTED) {
      description = "The following options are not documented";
    } else if (include & FLAG_SEPARATE) {
      description = "The following options take separate arguments";
    } else if (include & FLAG_JOINED) {
      description = "The following options take joined arguments";
    } else {
      internal_error("unrecognized %<include_flags 0x%x%> passed to "
                     "%<print_specific_help%>",
                     include);
    }
  }
  printf("%s%s:\n", _(description), lang_name);
  print_option_help_lines(include, exclude, any, unsigned(opts->help_columns),
                          opts, lang_mask);
}

// Turns a comma-separated "--help=" argument into masks and prints one listing. Names may be
// shortened and are matched without regard to case; a leading "^" moves a name to the exclusions.
// Included names narrow each other: "target,joined" lists only options that are both. For
// "^undocumented,warnings" the listing includes warnings and excludes undocumented rows and
// parameters.
void print_help_classes(option_state *opts, unsigned lang_mask,
                        const char *argument) {
  if (lang_mask == FLAG_DRIVER || !argument || !*argument)
    return;
  unsigned include = 0, exclude = 0;
  const char *a = argument;
  while (*a) {
    const char *comma = strchr(a, ',');
    size_t len = comma ? size_t(comma - a) : strlen(a);
    // An empty entry can only come from a comma at A, as the loop stops at the end of the string,
    // so COMMA is not null here.
    if (len == 0) {
      a = comma + 1;
      continue;
    }
    unsigned *mask = &include;
    if (*a == '^') {
      // A lone "^" abandons the whole argument, including entries already read, and nothing is
      // listed.
      if (len == 1) {
        error_at_input_location("missing argument to %qs", "--help=^");
        return;
      }
      ++a;
      --len;
      mask = &exclude;
    }
    unsigned class_flag = 0, lang_flag = 0;
    for (const help_class &c : help_classes)
      if (strncasecmp(a, c.name, len) == 0) {
        class_flag = c.flag;
        break;
      }
    for (unsigned i = 0; i < LANG_COUNT; ++i)
      if (strncasecmp(a, lang_names[i], len) == 0) {
        lang_flag = 1u << i;
        break;
      }
    if (class_flag && lang_flag) {
      // Only the single letter "c" in either case passes this test, since LEN is at least 1. It is
      // taken as the language rather than as short for "common".
      if (strncasecmp(a, "c", len) == 0)
        class_flag = 0;
      else {
        warning_at_input_location(0,
                                  "%<--help%> argument %q.*s is ambiguous, "
                                  "please be more specific",
                                  int(len), a);
        // An ambiguous name adds nothing to either mask, and the remaining entries are still
        // processed.
        class_flag = lang_flag = 0;
      }
    } else if (!class_flag && !lang_flag) {
      warning_at_input_location(
          0, "unrecognized argument to %<--help=%> option: %q.*s", int(len), a);
    }
    *mask |= class_flag | lang_flag;
    a += len;
    if (*a == ',')
      ++a;
  }

  // Some rows carry the optimization flag along with the warning or parameter flag; they are kept
  // out of the optimizer listing. Parameters appear only when they are asked for by name.
  if (include & FLAG_OPTIMIZATION) {
    exclude |= FLAG_WARNING;
    if (!(include & FLAG_PARAMS))
      exclude |= FLAG_PARAMS;
  } else if (!(include & FLAG_PARAMS)) {
    exclude |= FLAG_PARAMS;
  }
  // Exclusions alone select nothing, so "^warnings" by itself prints no listing.
  if (include == 0)
    return;
  print_specific_help(include, exclude, 0, opts, lang_mask);
}
