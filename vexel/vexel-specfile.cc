// Spec files: a text of definitions that changes the driver's configuration
// without rebuilding it.  "*name:" defines or replaces a named spec,
// "*link_command:" the link command, any other name adds a compiler-table
// row; user files may also include other files and rename specs.
#include "vexel/vexel-specfile.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specfn.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The whole file as text with its line ends made plain newlines: CR LF and
// LF CR lose the CR, a lone CR becomes LF.  Null when it cannot be read
// (errno tells why).
char *read_normalized(const char *filename) {
  int fd = open(filename, O_RDONLY);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  size_t size = static_cast<size_t>(st.st_size);
  char *raw = static_cast<char *>(must_malloc(size + 1));
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, raw + got, size - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int saved = errno;
      free(raw);
      close(fd);
      errno = saved;
      return nullptr;
    }
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  close(fd);

  char *text = static_cast<char *>(must_malloc(got + 1));
  size_t out = 0;
  for (size_t i = 0; i < got; ++i) {
    char c = raw[i];
    if (c == '\r') {
      bool before_lf = i + 1 < got && raw[i + 1] == '\n';
      bool after_lf = i > 0 && raw[i - 1] == '\n';
      if (before_lf || after_lf)
        continue;
      c = '\n';
    }
    text[out++] = c;
  }
  text[out] = '\0';
  free(raw);
  return text;
}

// A definition's text without backslash-newline pairs and "#" comments (a
// comment keeps its newline).
char *clean_definition(const char *start, const char *end) {
  std::string out;
  for (const char *p = start; p < end; ++p) {
    if (*p == '\\' && p + 1 < end && p[1] == '\n') {
      ++p;
      continue;
    }
    if (*p == '#') {
      while (p < end && *p != '\n')
        ++p;
      if (p < end)
        out += '\n';
      continue;
    }
    out += *p;
  }
  return must_strdup(out.c_str());
}

// Texts of the rows that spec files added; they live for the run.
std::deque<std::string> row_texts;

const char *keep_row_text(const char *start, size_t length) {
  row_texts.emplace_back(start, length);
  return row_texts.back().c_str();
}

// Appends a row behind the existing ones, so that it wins over them.  The
// rows live in one array: the inputs' pointers into it move with it.
void add_compiler_row(const char *suffix, const char *spec) {
  compiler_entry *old = compilers;
  long current = -1;
  if (old && driver_state.input_file_compiler)
    current = driver_state.input_file_compiler - old;
  std::vector<long> input_rows;
  for (int i = 0; i < driver_state.n_infiles; ++i)
    input_rows.push_back(old && driver_state.infiles[i].incompiler
                             ? driver_state.infiles[i].incompiler - old
                             : -1);

  compilers = static_cast<compiler_entry *>(must_realloc(
      compilers, (static_cast<size_t>(n_compilers) + 2) * sizeof *compilers));
  compilers[n_compilers] = compiler_entry{suffix, spec, nullptr, 0, 0};
  compilers[n_compilers + 1] = compiler_entry{};
  ++n_compilers;

  if (compilers != old) {
    if (current >= 0)
      driver_state.input_file_compiler = compilers + current;
    for (int i = 0; i < driver_state.n_infiles; ++i)
      if (input_rows[static_cast<size_t>(i)] >= 0)
        driver_state.infiles[i].incompiler =
            compilers + input_rows[static_cast<size_t>(i)];
  }
}

// The link command text that a spec file set, freed when replaced.
char *owned_link_command;

void set_link_command(char *text) {
  free(owned_link_command);
  owned_link_command = text;
  link_command_spec = text;
}

[[noreturn]] void malformed(const char *format, const char *buffer,
                            const char *at) {
  fatal_error(UNKNOWN_LOCATION, format, static_cast<long>(at - buffer));
}

// %include <NAME> and %include_noerr <NAME>; `p` is after the keyword.
void include_command(const char *buffer, const char *p, const char *line_end,
                     bool must_exist, bool user_file) {
  while (is_blank(*p))
    ++p;
  if (p >= line_end || *p != '<' || line_end[-1] != '>' || line_end - p < 2)
    malformed("specs %%include syntax malformed after %ld characters", buffer,
              p);
  std::string name(p + 1, line_end - 1);
  // A file that includes itself, directly or through others, would recurse
  // until the stack runs out; no real chain of spec files is this deep.
  static int include_depth;
  constexpr int max_include_depth = 64;
  if (include_depth >= max_include_depth)
    fatal_error(UNKNOWN_LOCATION, "specs file %qs included too deeply",
                name.c_str());
  ++include_depth;
  char *path = find_startfile_for_specs(name.c_str());
  if (path) {
    read_spec_file(path, false, user_file);
    free(path);
  } else if (must_exist) {
    read_spec_file(name.c_str(), false, user_file);
  } else if (verbose_flag) {
    fprintf(stderr, "could not find specs file %s\n", name.c_str());
  }
  --include_depth;
}

// %rename OLD NEW; `p` is after the keyword.
void rename_command(const char *filename, const char *buffer, const char *p,
                    const char *line_end, bool user_file) {
  static const char bad[] =
      "specs %%rename syntax malformed after %ld characters";
  while (is_blank(*p))
    ++p;
  if (!isalpha(static_cast<unsigned char>(*p)))
    malformed(bad, buffer, p);
  const char *old_start = p;
  while (p < line_end && !isspace(static_cast<unsigned char>(*p)))
    ++p;
  if (!is_blank(*p))
    malformed(bad, buffer, p);
  std::string old_name(old_start, p);
  while (is_blank(*p))
    ++p;
  if (!isalpha(static_cast<unsigned char>(*p)))
    malformed(bad, buffer, p);
  const char *new_start = p;
  while (p < line_end && !isspace(static_cast<unsigned char>(*p)))
    ++p;
  if (p != line_end)
    malformed(bad, buffer, p);
  std::string new_name(new_start, p);

  spec_entry *old_spec = find_spec(old_name.c_str(), old_name.size());
  if (!old_spec)
    fatal_error(UNKNOWN_LOCATION, "specs %s spec was not found to be renamed",
                old_name.c_str());
  if (old_name == new_name)
    return;
  if (find_spec(new_name.c_str(), new_name.size()))
    fatal_error(UNKNOWN_LOCATION,
                "%s: attempt to rename spec %qs to already defined spec %qs",
                filename, old_name.c_str(), new_name.c_str());
  if (verbose_flag)
    fprintf(stderr, "rename spec %s to %s\n", old_name.c_str(),
            new_name.c_str());
  define_spec(new_name.c_str(), *old_spec->holder, user_file);
  if (old_spec->allocated)
    free(const_cast<char *>(*old_spec->holder));
  *old_spec->holder = "";
  old_spec->allocated = false;
}

}  // namespace

const char *skip_spec_file_blanks(const char *p) {
  for (;;) {
    if (p[0] == '\n' && p[1] == '\n' && p[2] == '\n')
      return p + 1;
    if (*p == '\n' || is_blank(*p)) {
      ++p;
    } else if (*p == '#') {
      while (*p && *p != '\n')
        ++p;
      if (*p)
        ++p;
    } else {
      return p;
    }
  }
}

void read_spec_file(const char *filename, bool main_file, bool user_file) {
  if (verbose_flag)
    fprintf(stderr, "Reading specs from %s\n", filename);

  // Messages count their offsets from the start of the normalized text.
  char *buffer = read_normalized(filename);
  if (!buffer)
    fatal_error(UNKNOWN_LOCATION, "cannot read spec file %qs: %m", filename);

  const char *p = buffer;
  for (;;) {
    p = skip_spec_file_blanks(p);
    if (*p == '\0')
      break;

    if (*p == '%' && !main_file) {
      const char *line = p;
      const char *line_end = strchr(line, '\n');
      if (!line_end)
        line_end = line + strlen(line);
      p = *line_end ? line_end + 1 : line_end;

      if (strncmp(line, "%include", 8) == 0 && is_blank(line[8]))
        include_command(buffer, line + 8, line_end, true, user_file);
      else if (strncmp(line, "%include_noerr", 14) == 0 &&
               is_blank(line[14]))
        include_command(buffer, line + 14, line_end, false, user_file);
      else if (strncmp(line, "%rename", 7) == 0 && is_blank(line[7]))
        rename_command(filename, buffer, line + 7, line_end, user_file);
      else
        malformed("specs unknown %% command after %ld characters", buffer,
                  line);
      continue;
    }

    // NAME: TEXT, the text ending at an empty line or the end of the file.
    const char *colon = p;
    while (*colon && *colon != ':' && *colon != '\n')
      ++colon;
    if (*colon != ':')
      malformed("specs file malformed after %ld characters", buffer, colon);
    const char *name_end = colon;
    while (name_end > p && is_blank(name_end[-1]))
      --name_end;
    std::string name(p, name_end);

    p = skip_spec_file_blanks(colon + 1);
    if (*p == '\0' || p[1] == '\0')
      malformed("specs file malformed after %ld characters", buffer, p);
    const char *text_end = p;
    while (*text_end && !(text_end[0] == '\n' &&
                          (text_end[1] == '\n' || text_end[1] == '\0')))
      ++text_end;
    char *text = clean_definition(p, text_end);
    p = text_end;

    if (name[0] == '*') {
      if (name == "*link_command") {
        set_link_command(text);
      } else {
        define_spec(name.c_str() + 1, text, user_file);
        free(text);
      }
    } else {
      add_compiler_row(keep_row_text(name.data(), name.size()),
                       keep_row_text(text, strlen(text)));
      if (name.empty())
        set_link_command(text);
      else
        free(text);
    }
  }

  free(buffer);
  if (!link_command_spec)
    fatal_error(UNKNOWN_LOCATION, "spec file has no spec for linking");
}
