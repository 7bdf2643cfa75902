// Multilib texts, the multilib option test, the choice of the multilib
// directories and the -print-multi-lib listing.
//
// Selection text: entries "PATH OPT OPT ...;", PATH being DIR, DIR:OSDIR or
// DIR:OSDIR:MULTIARCH ("." for the default library), an OPT with a leading
// "!" one that must be absent.  Matches: "SWITCH REPLACEMENT;" entries.
// Exclusions: "OPT OPT ...;" entries that forbid every multilib when all
// hold.  Defaults: options that count as given unless the user chose
// another of their group; the groups are the "/"-separated alternatives of
// the options text.
#include "vexel/vexel-multilib.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/opts.h"
#include "vexel/switches.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Picks the library directories by testing the options of each selection entry against a table of
// options that count as given. The table is built from the switches and the matches, defaults and
// options texts at the first multilib_switch_used() call and kept until reset_multilib_state(), so
// switches and texts must be settled before that call. The selection owns its result strings and
// lends the same pointers to spec_env. The listing works from the texts alone and does not look at
// the switches.
const char *multilib_dir;
// May be the very pointer held in multilib_dir, when no OS directory was found; it must then be
// freed only once.
const char *multilib_os_dir;
const char *multiarch_dir;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Options that count as given, built on the first test.
std::vector<std::string> match_table;
// Kept apart from the table because an empty table is a valid result and must not cause a rebuild.
bool match_table_built;

const char *text_of(static_spec_id id) {
  const char *t = static_spec(id);
  return t ? t : "";
}

void build_match_table() {
  // Set before the work starts: the defaults part below calls multilib_switch_used(), which would
  // otherwise enter this function again without end.
  match_table_built = true;
  const char *matches = text_of(SPEC_MULTILIB_MATCHES);

  struct pair {
    std::string from, to;
  };
  std::vector<pair> pairs;
  // Each entry is a switch, one blank and a replacement: "mabi=32 m32;" gives from "mabi=32" and
  // to "m32". A missing blank or a second one is fatal, while the ";" of the last entry may be
  // left out.
  for (const char *p = matches; *p;) {
    const char *start = p;
    while (*p && *p != ' ' && *p != ';')
      ++p;
    if (*p != ' ')
      fatal_error(UNKNOWN_LOCATION, "multilib spec %qs is invalid", matches);
    std::string from(start, p);
    const char *to = ++p;
    while (*p && *p != ';') {
      if (*p == ' ')
        fatal_error(UNKNOWN_LOCATION, "multilib spec %qs is invalid",
                    matches);
      ++p;
    }
    pairs.push_back({from, std::string(to, p)});
    if (*p == ';')
      ++p;
  }

  // Only replacements enter the table, so a switch that no entry names does not count even when it
  // was given. One switch can add several replacements.
  for (int i = 0; i < n_switches; ++i) {
    if (switches[i].live_state & SWITCH_IGNORE)
      continue;
    for (const pair &m : pairs)
      if (m.from == switches[i].text)
        match_table.push_back(m.to);
  }

  // A default counts unless some alternative of its group is used.
  const char *defaults = text_of(SPEC_MULTILIB_DEFAULTS);
  const char *options = text_of(SPEC_MULTILIB_OPTIONS);
  for (const char *d = defaults; *d;) {
    while (is_blank(*d))
      ++d;
    const char *start = d;
    while (*d && !is_blank(*d))
      ++d;
    std::string def(start, d);
    // Blanks at the end of the text produce an empty word; the loop then stops at the terminator.
    if (def.empty())
      continue;

    // The group of the options text that holds the default.
    std::vector<std::string> group;
    bool found = false;
    // Looks for the first group that has the default among its alternatives. With options "m32/m64
    // msoft-float" and default "m64" the group is {m32, m64}.
    for (const char *g = options; *g && !found;) {
      while (is_blank(*g))
        ++g;
      const char *gstart = g;
      while (*g && !is_blank(*g))
        ++g;
      std::vector<std::string> alternatives;
      for (const char *a = gstart; a < g;) {
        const char *astart = a;
        while (a < g && *a != '/')
          ++a;
        alternatives.emplace_back(astart, a);
        if (a < g)
          ++a;
      }
      for (const std::string &alt : alternatives)
        if (alt == def)
          found = true;
      if (found)
        group = alternatives;
    }
    // A default outside every group does not enter the table; the selection still honours it
    // through its own defaults list.
    if (!found)
      continue;
    // The test also sees defaults added in earlier rounds, so of two defaults in one group only
    // the first gets in. In the m32/m64 example, m64 is added only when neither m32 nor m64 is in
    // the table yet.
    bool any_used = false;
    for (const std::string &alt : group)
      if (!alt.empty() && multilib_switch_used(alt.c_str(), alt.size()))
        any_used = true;
    if (!any_used)
      match_table.push_back(def);
  }
}

std::vector<std::string> split_defaults() {
  std::vector<std::string> list;
  const char *p = text_of(SPEC_MULTILIB_DEFAULTS);
  while (*p) {
    while (is_blank(*p))
      ++p;
    const char *start = p;
    while (*p && !is_blank(*p))
      ++p;
    if (p > start)
      list.emplace_back(start, p);
  }
  return list;
}

bool in_list(const std::vector<std::string> &list, const std::string &word) {
  for (const std::string &w : list)
    if (w == word)
      return true;
  return false;
}

bool used(const std::string &option) {
  return multilib_switch_used(option.c_str(), option.size());
}

// One entry of a selection text: PATH and its options.
struct select_entry {
  // The whole DIR:OSDIR:MULTIARCH text, not yet split; the options likewise keep their leading
  // "!".
  std::string path;
  std::vector<std::string> options;
};

// Reads the entries of a selection text; false at a malformed entry.
bool parse_select(const char *text, std::vector<select_entry> *out) {
  const char *p = text;
  for (;;) {
    while (*p == '\n')
      ++p;
    if (!*p)
      return true;
    select_entry e;
    const char *start = p;
    while (*p && *p != ' ' && *p != ';' && *p != '\n')
      ++p;
    // The path needs a blank after it even when no options follow: ". ;" is an entry, ".;" is
    // malformed. Newlines are accepted between entries but not inside one.
    if (*p != ' ')
      return false;
    e.path.assign(start, p);
    ++p;
    for (;;) {
      while (*p == ' ')
        ++p;
      if (*p == ';') {
        ++p;
        break;
      }
      if (!*p || *p == '\n')
        return false;
      const char *ostart = p;
      while (*p && *p != ' ' && *p != ';' && *p != '\n')
        ++p;
      e.options.emplace_back(ostart, p);
    }
    out->push_back(std::move(e));
  }
}

// Reads the entries of an exclusion text; false at a missing ";".
bool parse_exclusions(const char *text,
                      std::vector<std::vector<std::string>> *out) {
  const char *p = text;
  while (*p) {
    while (*p == '\n')
      ++p;
    if (!*p)
      break;
    std::vector<std::string> entry;
    for (;;) {
      // Only blanks separate words here. A newline inside an entry becomes part of a word, unlike
      // one in front of an entry, which is skipped.
      while (*p == ' ')
        ++p;
      if (*p == ';') {
        ++p;
        break;
      }
      if (!*p)
        return false;
      const char *start = p;
      while (*p && *p != ' ' && *p != ';')
        ++p;
      entry.emplace_back(start, p);
    }
    out->push_back(std::move(entry));
  }
  return true;
}

char *owned(const std::string &s) { return must_strdup(s.c_str()); }

}  // namespace

void build_multilib_specs() {
  // One default library without options. The blank before ";" is required by parse_select().
  set_static_spec(&static_spec_text[SPEC_MULTILIB], ". ;", false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_MATCHES], "", false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_EXCLUSIONS], "", false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_REUSE], "", false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_DEFAULTS], "", false);
}

bool multilib_switch_used(const char *option, size_t length) {
  if (!match_table_built)
    build_match_table();
  for (const std::string &m : match_table)
    if (m.size() == length && memcmp(m.data(), option, length) == 0)
      return true;
  return false;
}

void reset_multilib_state() {
  match_table.clear();
  match_table_built = false;
  free(const_cast<char *>(multilib_dir));
  if (multilib_os_dir != multilib_dir)
    free(const_cast<char *>(multilib_os_dir));
  free(const_cast<char *>(multiarch_dir));
  multilib_dir = multilib_os_dir = multiarch_dir = nullptr;
  // These are copies of the pointers just freed, so they must be cleared together with them.
  spec_env.multilib_dir = spec_env.multilib_os_dir = spec_env.multiarch_dir =
      nullptr;
}

void select_multilib_directory() {
  const char *select = text_of(SPEC_MULTILIB);
  const char *reuse = text_of(SPEC_MULTILIB_REUSE);
  const char *exclusions = text_of(SPEC_MULTILIB_EXCLUSIONS);
  const std::vector<std::string> defaults = split_defaults();

  std::vector<std::vector<std::string>> excl;
  if (!parse_exclusions(exclusions, &excl))
    fatal_error(UNKNOWN_LOCATION, "multilib exclusions %qs is invalid",
                exclusions);
  // An entry holds when all its options do, with "!" asking for absence. The first that holds ends
  // the selection before any result variable is touched, so they stay as they were.
  for (const std::vector<std::string> &entry : excl) {
    bool holds = true;
    for (const std::string &opt : entry) {
      holds = opt[0] == '!' ? !used(opt.substr(1)) : used(opt);
      if (!holds)
        break;
    }
    if (holds)
      return;  // no multilib at all
  }

  // Reuse entries go behind the selection entries, so they are considered only after those. Both
  // are parsed as one text.
  std::string text = select;
  if (*reuse)
    text += reuse;
  std::vector<select_entry> entries;
  if (!parse_select(text.c_str(), &entries))
    fatal_error(UNKNOWN_LOCATION, "multilib select %qs %qs is invalid", select,
                reuse);

  std::string dir, os_dir, arch_dir;
  bool have_dir = false, have_os = false, have_arch = false;
  bool first = true;
  for (const select_entry &e : entries) {
    // Two tests run side by side. ok is lenient: a default passes whether or not it is in the
    // table, negated or not. exact goes by the table alone. With default m64 and -m32 in effect,
    // an entry "64 m64;" is ok but not exact.
    bool ok = true, exact = true;
    for (const std::string &opt : e.options) {
      bool negated = opt[0] == '!';
      std::string name = negated ? opt.substr(1) : opt;
      bool given = used(name);
      bool is_default = in_list(defaults, name);
      if (ok)
        ok = negated ? !given || is_default : given || is_default;
      if (negated ? given : !given)
        exact = false;
    }
    // The first ok entry settles the directory. A plain "." settles it as null, and later entries
    // cannot change that; ".:../lib64" gives the directory "." instead.
    if (ok && first) {
      if (e.path != ".") {
        dir = e.path.substr(0, e.path.find(':'));
        have_dir = true;
      }
      first = false;
    }
    // The OS and multiarch parts come from the first exact entry that has a colon. For
    // "32:../lib32:arch" the colons are at 2 and 11, so the OS part is the 8 characters from 3 and
    // the multiarch part starts at 12.
    size_t colon = e.path.find(':');
    if (exact && colon != std::string::npos) {
      size_t second = e.path.find(':', colon + 1);
      os_dir = e.path.substr(colon + 1, second == std::string::npos
                                            ? std::string::npos
                                            : second - colon - 1);
      if (os_dir.empty())
        os_dir = ".";
      have_os = true;
      if (second != std::string::npos) {
        arch_dir = e.path.substr(second + 1);
        have_arch = true;
      }
      // Stopping here cannot lose the directory: an exact entry is also ok, so the directory is
      // settled by now.
      break;
    }
  }

  const char *chosen = have_dir ? owned(dir) : nullptr;
  // The target hook may override the directory. Returning the pointer it was given keeps the
  // choice, and null clears it; the OS and multiarch parts found above are not affected.
  if (targetm_common.compute_multilib) {
    const char *hooked = targetm_common.compute_multilib(
        switches, n_switches, chosen, text_of(SPEC_MULTILIB_DEFAULTS), select,
        text_of(SPEC_MULTILIB_MATCHES), exclusions, reuse);
    if (hooked != chosen) {
      free(const_cast<char *>(chosen));
      chosen = hooked ? must_strdup(hooked) : nullptr;
    }
  }
  multilib_dir = chosen;
  multilib_os_dir = have_os ? owned(os_dir) : nullptr;
  multiarch_dir = have_arch ? owned(arch_dir) : nullptr;

  // An OS directory of "." without a multilib directory means the default, shown as null. In the
  // opposite case the OS directory shares the multilib string instead of copying it.
  if (!multilib_dir && multilib_os_dir && strcmp(multilib_os_dir, ".") == 0) {
    free(const_cast<char *>(multilib_os_dir));
    multilib_os_dir = nullptr;
  } else if (multilib_dir && !multilib_os_dir) {
    multilib_os_dir = multilib_dir;
  }

  spec_env.multilib_dir = multilib_dir;
  spec_env.multilib_os_dir = multilib_os_dir;
  spec_env.multiarch_dir = multiarch_dir;
}

void print_multilib_listing() {
  const char *select = text_of(SPEC_MULTILIB);
  const char *exclusions = text_of(SPEC_MULTILIB_EXCLUSIONS);
  const char *extra = text_of(SPEC_MULTILIB_EXTRA);
  const std::vector<std::string> defaults = split_defaults();

  std::vector<select_entry> entries;
  if (!parse_select(select, &entries))
    fatal_error(UNKNOWN_LOCATION, "multilib select %qs is invalid", select);
  std::vector<std::vector<std::string>> excl;
  if (*exclusions && !parse_exclusions(exclusions, &excl))
    fatal_error(UNKNOWN_LOCATION, "multilib exclusion %qs is invalid",
                exclusions);

  std::vector<std::string> extra_words;
  for (const char *p = extra; *p;) {
    while (*p == ' ')
      ++p;
    const char *start = p;
    while (*p && *p != ' ')
      ++p;
    if (p > start)
      extra_words.emplace_back(start, p);
  }

  std::string previous;
  bool have_previous = false;
  for (const select_entry &e : entries) {
    bool listed = true;
    const std::string &path = e.path;
    // Leaves out entries such as ".:../lib64", which differ from the default only in the OS
    // directory. A plain "." and a path like ".::arch" stay.
    if (path.size() >= 2 && path[0] == '.' && path[1] == ':' &&
        (path.size() < 3 || path[2] != ':'))
      listed = false;

    if (listed) {
      // Exclusions are tested against the options of the entry, not the command line. Words are
      // compared whole, so "!m32" matches only an option written "!m32"; defaults count as
      // present.
      for (const std::vector<std::string> &x : excl) {
        bool all = true;
        for (const std::string &w : x)
          if (!in_list(e.options, w) && !in_list(defaults, w)) {
            all = false;
            break;
          }
        if (all) {
          listed = false;
          break;
        }
      }
    }

    // Only neighbours are compared, and previous is updated for hidden entries too, so a path that
    // follows a hidden entry with the same path is hidden as well.
    if (listed && have_previous && path == previous)
      listed = false;

    // Drops entries that merely spell out the defaults. With default m64, "64 !m32 m64;" has
    // nothing that departs from it and goes, while "32 m32 !m64;" is kept because m32 is not a
    // default.
    if (listed && !defaults.empty()) {
      bool decided = false, had_default = false;
      for (const std::string &opt : e.options) {
        bool negated = opt[0] == '!';
        std::string name = negated ? opt.substr(1) : opt;
        bool is_default = in_list(defaults, name);
        if (negated ? is_default : !is_default) {
          decided = true;
          break;
        }
        if (!negated && is_default)
          had_default = true;
      }
      if (!decided && had_default)
        listed = false;
    }

    if (listed) {
      // Negated options are not shown: "32:../lib32 m32 !m64;" with the extra word fPIC prints
      // "32;@m32@fPIC".
      std::string line = path.substr(0, path.find(':'));
      line += ';';
      for (const std::string &opt : e.options)
        if (opt[0] != '!')
          line += "@" + opt;
      for (const std::string &w : extra_words)
        line += "@" + w;
      line += '\n';
      fputs(line.c_str(), stdout);
    }
    previous = path;
    have_previous = true;
  }
}
