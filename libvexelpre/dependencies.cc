// The dependency record: targets, dependencies and modules of a unit, the
// normalisation of the names it keeps, make's quoting, the rules with line
// wrapping, and the list saved inside a precompiled header.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"
#include "support/paths.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Collects the file and module names of one unit and prints them as make rules. The add functions
// store heap copies in the record, most of them passed through normalise first, and deps_free
// releases them. At output, deps_write_record builds each rule from write_targets and
// write_make_name, handing the current column from call to call so that long lines wrap. deps_save
// and deps_restore carry only the dependency list through a file, so targets and modules are not
// kept there.
struct dependency_record {
  std::vector<char *> targets;
  std::vector<char *> deps;
  std::vector<std::string> vpath;
  std::vector<char *> modules;
  char *module_name = nullptr;
  char *cmi_name = nullptr;
  bool is_header_unit = false;
  // Targets below this index are written as they are; those from it on go through make_quote.
  unsigned short quote_lwm = 0;
};

dependency_record *deps_new() { return new dependency_record; }

void deps_free(dependency_record *d) {
  if (!d)
    return;
  for (char *s : d->targets)
    free(s);
  for (char *s : d->deps)
    free(s);
  for (char *s : d->modules)
    free(s);
  free(d->module_name);
  free(d->cmi_name);
  delete d;
}

// The record is created on first use, and only when a dependency style is set. Otherwise the
// result can be null, which deps_write_rules tests for.
dependency_record *cpp_engine_get_deps(cpp_engine *engine) {
  if (!engine->deps && CPP_OPTION(engine, deps).style)
    engine->deps = deps_new();
  return engine->deps;
}

unsigned deps_count(const dependency_record *d) {
  return d ? (unsigned)d->deps.size() : 0;
}

// There is no range check: i must be below deps_count. The string stays owned by the record.
const char *deps_dep(const dependency_record *d, unsigned i) {
  return d->deps[i];
}

static char *normalise(const dependency_record *d, const char *name) {
  // The entry added last is tried first. With "src" in the list, "src/a.h" becomes "a.h", but
  // "src/../a.h" is not cut, since "../a.h" would name another file; the search then goes on to
  // earlier entries.
  for (size_t i = d->vpath.size(); i-- > 0;) {
    const std::string &v = d->vpath[i];
    if (!file_name_compare_n(v.c_str(), name, v.size()) &&
        name[v.size()] == '/') {
      const char *rest = name + v.size() + 1;
      if (strncmp(rest, "../", 3)) {
        name = rest;
        break;
      }
    }
  }
  // Strips repeated "./" and the extra slashes after it, so ".//./a.h" becomes "a.h".
  while (name[0] == '.' && name[1] == '/') {
    name += 2;
    while (*name == '/')
      name++;
  }
  return must_strdup(name);
}

void deps_add_target(dependency_record *d, const char *name, bool quote) {
  char *t = normalise(d, name);
  if (!quote) {
    // Keeps the unquoted targets together at the front: the first quoted one moves to the end and
    // gives up its slot. Adding t unquoted to quoted a, b gives t, b, a with quote_lwm 1.
    if (d->quote_lwm < d->targets.size()) {
      d->targets.push_back(d->targets[d->quote_lwm]);
      d->targets[d->quote_lwm] = t;
    } else {
      d->targets.push_back(t);
    }
    d->quote_lwm++;
  } else {
    d->targets.push_back(t);
  }
}

void deps_add_default_target(dependency_record *d, const char *source) {
  if (!d->targets.empty())
    return;
  if (!*source) {
    d->targets.push_back(must_strdup("-"));
    return;
  }
  std::string base = base_name(source);
  // Only the last suffix is replaced: "x.tar.c" gives "x.tar.o", and a name without a dot just
  // gains ".o".
  size_t dot = base.rfind('.');
  if (dot != std::string::npos)
    base.erase(dot);
  base += ".o";
  deps_add_target(d, base.c_str(), true);
}

void deps_add_dep(dependency_record *d, const char *name) {
  if (!*name)
    internal_check_failed(__FILE__, __LINE__, "deps_add_dep");
  d->deps.push_back(normalise(d, name));
}

void deps_add_vpath(dependency_record *d, const char *list) {
  for (;;) {
    const char *colon = strchr(list, ':');
    if (!colon) {
      if (*list)
        d->vpath.emplace_back(list);
      return;
    }
    d->vpath.emplace_back(list, (size_t)(colon - list));
    list = colon + 1;
  }
}

void deps_add_module_target(dependency_record *d, const char *module,
                            const char *cmi, bool is_header_unit) {
  // A record holds one module at most; a second call fails the check instead of leaking the first
  // names.
  if (d->module_name)
    internal_check_failed(__FILE__, __LINE__, "deps_add_module_target");
  d->module_name = must_strdup(module);
  d->cmi_name = must_strdup(cmi);
  d->is_header_unit = is_header_unit;
}

void deps_add_module_dep(dependency_record *d, const char *module) {
  d->modules.push_back(must_strdup(module));
}

namespace {

// Make's quoting: blanks and '#' get a backslash (the backslashes before a
// blank are doubled), '$' is doubled.
std::string make_quote(const char *name, const char *trail) {
  std::string out;
  unsigned slashes = 0;
  for (int part = 0; part < 2; part++) {
    const char *p = part ? trail : name;
    if (!p)
      continue;
    for (; *p; p++) {
      char c = *p;
      if (c == '\\') {
        slashes++;
      } else if (c == ' ' || c == '\t') {
        // The pending backslashes are already in the output, so adding as many again doubles them,
        // and one more escapes the blank. One backslash before a space comes out as three. The
        // count runs on from name into trail.
        out.append(slashes, '\\');
        out += '\\';
        slashes = 0;
      } else if (c == '#') {
        out += '\\';
        slashes = 0;
      } else if (c == '$') {
        out += '$';
        slashes = 0;
      } else {
        slashes = 0;
      }
      out += c;
    }
  }
  return out;
}

// Returns the column after the name. Column 0 means an empty line, so neither a space nor a wrap
// comes first; max 0 turns wrapping off. At column 30 with max 34, a five-character name goes to a
// continuation line and the result is 6. Widths are measured after quoting.
unsigned write_make_name(FILE *f, const char *name, unsigned col, unsigned max,
                         bool quote, const char *trail) {
  std::string s = quote ? make_quote(name, trail)
                        : std::string(name) + (trail ? trail : "");
  if (col == 0) {
    fputs(s.c_str(), f);
    return (unsigned)s.size();
  }
  if (max && col + s.size() > max) {
    fputs(" \\\n", f);
    col = 0;
  }
  col++;
  fputc(' ', f);
  fputs(s.c_str(), f);
  return col + (unsigned)s.size();
}

unsigned write_targets(dependency_record *d, const cpp_dependency_options *o,
                       FILE *f, unsigned max) {
  unsigned col = 0;
  for (size_t i = 0; i < d->targets.size(); i++)
    col = write_make_name(f, d->targets[i], col, max, i >= d->quote_lwm,
                          nullptr);
  if (o->modules && d->cmi_name)
    col = write_make_name(f, d->cmi_name, col, max, true, nullptr);
  fputc(':', f);
  return col + 1;
}

}  // namespace

void deps_write_record(dependency_record *d, const cpp_dependency_options *o,
                       FILE *f, unsigned max) {
  // Small nonzero widths are raised to 34, while 0 still means no wrapping.
  if (max >= 1 && max <= 33)
    max = 34;
  if (!d->deps.empty()) {
    unsigned col = write_targets(d, o, f, max);
    for (char *dep : d->deps)
      col = write_make_name(f, dep, col, max, true, nullptr);
    fputc('\n', f);
    // Empty rules keep make from stopping when a listed file has been deleted. The first
    // dependency gets none.
    if (o->phony_targets)
      for (size_t i = 1; i < d->deps.size(); i++)
        fprintf(f, "%s:\n", make_quote(d->deps[i], nullptr).c_str());
  }
  if (!o->modules)
    return;
  if (!d->modules.empty()) {
    unsigned col = write_targets(d, o, f, max);
    for (char *m : d->modules)
      col = write_make_name(f, m, col, max, true, ".c++m");
    fputc('\n', f);
  }
  if (d->module_name && d->cmi_name) {
    std::string m = make_quote(d->module_name, ".c++m");
    fprintf(f, "%s:", m.c_str());
    write_make_name(f, d->cmi_name, (unsigned)m.size() + 1, max, true,
                    nullptr);
    fputc('\n', f);
    fputs(".PHONY:", f);
    write_make_name(f, d->module_name, 7, max, true, ".c++m");
    fputc('\n', f);
    if (!d->is_header_unit && !d->targets.empty()) {
      std::string c = make_quote(d->cmi_name, nullptr);
      // What follows '|' is an order-only prerequisite: the target must be made first, but its
      // being newer does not make the CMI out of date.
      fprintf(f, "%s:|", c.c_str());
      write_make_name(f, d->targets[0], (unsigned)c.size() + 2, max, true,
                      nullptr);
      fputc('\n', f);
    }
  }
  if (!d->modules.empty()) {
    fputs("CXX_IMPORTS +=", f);
    // The length of "CXX_IMPORTS +=" just written.
    unsigned col = 14;
    for (char *m : d->modules)
      col = write_make_name(f, m, col, max, true, ".c++m");
    fputc('\n', f);
  }
}

void deps_write_rules(cpp_engine *engine, FILE *stream, unsigned max) {
  if (dependency_record *d = cpp_engine_get_deps(engine))
    deps_write_record(d, &CPP_OPTION(engine, deps), stream, max);
}

// Layout: a four-byte count, then for each name a four-byte length and its bytes without a
// terminator, integers in host byte order. deps_restore must read the same layout.
int deps_save(dependency_record *d, FILE *f) {
  uint32_t count = (uint32_t)d->deps.size();
  if (fwrite(&count, 4, 1, f) != 1)
    return -1;
  for (char *dep : d->deps) {
    uint32_t n = (uint32_t)strlen(dep);
    if (fwrite(&n, 4, 1, f) != 1 || fwrite(dep, 1, n, f) != n)
      return -1;
  }
  return 0;
}

// Appends to the record and returns -1 on a short read or an impossible length; names added before
// the failure stay.
int deps_restore(dependency_record *d, FILE *f, const char *own_name) {
  uint32_t count;
  if (fread(&count, 4, 1, f) != 1)
    return -1;
  std::vector<char> buf;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t n;
    if (fread(&n, 4, 1, f) != 1)
      return -1;
    // The length comes from a file: it must fit in what remains of it
    // before a buffer is grown for it.
    long here = ftell(f);
    // A stream that cannot report its position skips this test, and the fread below still catches
    // missing data.
    if (here >= 0 && fseek(f, 0, SEEK_END) == 0) {
      long end = ftell(f);
      if (fseek(f, here, SEEK_SET) != 0 || end < here ||
          (uint64_t)n > (uint64_t)(end - here))
        return -1;
    }
    // Using >= leaves room for the terminator, even when n is 0 and the buffer is still empty.
    if (n >= buf.size())
      buf.resize((size_t)n + 512);
    if (n && fread(buf.data(), 1, n, f) != n)
      return -1;
    buf[n] = 0;
    // The name equal to own_name is left out. With a null own_name nothing is added, yet the
    // entries are still read, which moves the stream past the list.
    if (own_name && file_name_compare(buf.data(), own_name))
      deps_add_dep(d, buf.data());
  }
  return 0;
}
