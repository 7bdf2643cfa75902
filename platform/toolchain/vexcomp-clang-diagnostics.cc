// clang's messages through our diagnostics.  clang writes them in its plain
// form ("FILE:LINE:COL:{RANGES}: KIND: TEXT [OPTIONS]", "fix-it:" lines,
// "In file included from" lines and its quoted source) to a private file;
// afterwards each message is reported through our diagnostics at the
// location of our line maps, so that the include chain, the quoting, the
// formats, the option tags and URLs, -Werror=, -fmax-errors= and the error
// count are ours.  clang's file and line follow the line markers of the
// text we handed it; its columns, ranges and fix-its count in that text,
// so they are carried back to the source line by comparing the two lines.
#include "platform/toolchain/vexcomp-clang-diagnostics.h"

#include "platform/toolchain/vexcomp-options.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic-format-json.h"
#include "vexel/diagnostic.h"
#include "vexel/opts.h"
#include "vexel/options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A stretch of clang's input text that one line marker names: physical
// line PHYSICAL (from 1) is line PRESUMED of FILE.
struct marked_stretch {
  unsigned physical;
  unsigned presumed;
  std::string file;
  int flag = 0;   // 1: a file is entered, 2: left, 0: neither
  int sysp = 0;   // 1: a system header, 2: one of C code ("3 4")
};

// The text clang read, with its line markers.
struct clang_input {
  std::string text;
  std::vector<size_t> line_starts;  // line K starts at line_starts[K-1]
  std::vector<marked_stretch> stretches;
  // The stretches of each file, in order.
  std::map<std::string, std::vector<size_t>> stretches_of_file;

  std::string physical_line(unsigned line) const {
    if (line == 0 || line > line_starts.size())
      return std::string();
    size_t start = line_starts[line - 1];
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    return text.substr(start, end - start);
  }

  // The stretch that physical line LINE lies in; null before any marker.
  const marked_stretch *stretch_of(unsigned line) const {
    const marked_stretch *found = nullptr;
    size_t lo = 0, hi = stretches.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (stretches[mid].physical <= line) {
        found = &stretches[mid];
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return found;
  }

  // The physical line that stands for line LINE of FILE; 0 when none does.
  // PREFERRED wins when it stands for that line too.
  unsigned physical_of(const std::string &file, unsigned line,
                       unsigned preferred) const {
    if (preferred) {
      const marked_stretch *s = stretch_of(preferred);
      if (s && s->file == file && s->presumed + (preferred - s->physical) == line)
        return preferred;
    }
    auto found = stretches_of_file.find(file);
    if (found == stretches_of_file.end())
      return 0;
    for (size_t i : found->second) {
      const marked_stretch &s = stretches[i];
      unsigned end = i + 1 < stretches.size() ? stretches[i + 1].physical - 1
                                              : (unsigned)line_starts.size();
      if (line >= s.presumed &&
          line - s.presumed < end - s.physical + 1)
        return s.physical + (line - s.presumed);
    }
    return 0;
  }
};

// The file name of a line marker, as our text writer quotes it.
std::string unquote_marker_name(const char *p, const char *end) {
  std::string name;
  while (p < end && *p != '"') {
    if (*p == '\\' && p + 1 < end) {
      ++p;
      if (*p >= '0' && *p <= '7') {
        int value = 0;
        for (int i = 0; i < 3 && p < end && *p >= '0' && *p <= '7'; ++i, ++p)
          value = value * 8 + (*p - '0');
        name += (char)value;
        continue;
      }
    }
    name += *p++;
  }
  return name;
}

void read_clang_input(const clang_messages &messages, clang_input *in) {
  if (messages.text) {
    in->text = *messages.text;
  } else {
    std::ifstream file(messages.text_file, std::ios::binary);
    if (!file)
      return;
    std::ostringstream s;
    s << file.rdbuf();
    in->text = s.str();
  }
  const std::string &t = in->text;
  for (size_t at = 0; at < t.size();) {
    in->line_starts.push_back(at);
    size_t end = t.find('\n', at);
    if (end == std::string::npos)
      end = t.size();
    // "# LINE "FILE" FLAGS" or "#line LINE "FILE"": the next line is LINE.
    const char *p = t.data() + at, *e = t.data() + end;
    if (p < e && *p == '#') {
      ++p;
      while (p < e && (*p == ' ' || *p == '\t'))
        ++p;
      if (e - p > 4 && !strncmp(p, "line", 4))
        p += 4;
      while (p < e && (*p == ' ' || *p == '\t'))
        ++p;
      if (p < e && isdigit((unsigned char)*p)) {
        unsigned long line = strtoul(p, nullptr, 10);
        while (p < e && isdigit((unsigned char)*p))
          ++p;
        while (p < e && *p == ' ')
          ++p;
        std::string name;
        int flag = 0, sysp = 0;
        if (p < e && *p == '"') {
          name = unquote_marker_name(p + 1, e);
          // The flags after the closing quote.
          const char *q = p + 1;
          while (q < e && *q != '"')
            q += *q == '\\' ? 2 : 1;
          for (++q; q < e;) {
            long f = strtol(q, const_cast<char **>(&q), 10);
            if (f == 1 || f == 2)
              flag = (int)f;
            else if (f == 3)
              sysp = 1;
            else if (f == 4 && sysp)
              sysp = 2;
            else if (f == 0)
              break;
          }
        } else if (!in->stretches.empty()) {
          name = in->stretches.back().file;
        }
        in->stretches.push_back({(unsigned)in->line_starts.size() + 1,
                                 (unsigned)line, name, flag, sysp});
      }
    }
    at = end + 1;
  }
  for (size_t i = 0; i < in->stretches.size(); ++i)
    in->stretches_of_file[in->stretches[i].file].push_back(i);
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

// The end of the code of a source line: before a trailing "//" comment
// (outside literals), which our preprocessor removed.
size_t code_end(const char *source, size_t length) {
  char quote = 0;
  for (size_t k = 0; k < length; ++k) {
    char c = source[k];
    if (quote) {
      if (c == '\\')
        ++k;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && k + 1 < length && source[k + 1] == '/') {
      return k;
    } else if (c == '/' && k + 1 < length && source[k + 1] == '*') {
      size_t close = k + 2;
      while (close + 1 < length &&
             !(source[close] == '*' && source[close + 1] == '/'))
        ++close;
      k = close + 1;
    }
  }
  return length;
}

// Where a byte column of a line of clang's input lies in the source line
// it stands for.  Equal bytes are passed in step, runs of blanks and the
// comments our preprocessor removed are passed on their own.  Where the
// lines part (a macro expansion) the two are walked again from their ends,
// where they meet again after the expansion; a column inside the expansion
// is the place where the lines parted, the macro's name.
unsigned source_column(const std::string &handed, const char *source,
                       size_t source_length, unsigned column) {
  if (!source || column == 0)
    return column;
  size_t i = 0, s = 0, target = column - 1;
  while (i < target && i < handed.size()) {
    if (s < source_length && handed[i] == source[s]) {
      ++i;
      ++s;
    } else if (handed[i] == ' ' || handed[i] == '\t') {
      ++i;
    } else if (s < source_length && blank(source[s])) {
      ++s;
    } else if (s + 1 < source_length && source[s] == '/' &&
               source[s + 1] == '*') {
      size_t k = s + 2;
      while (k + 1 < source_length && !(source[k] == '*' && source[k + 1] == '/'))
        ++k;
      if (k + 1 >= source_length)
        return (unsigned)s + 1;
      s = k + 2;
    } else {
      break;
    }
  }
  if (i >= target || i >= handed.size())
    return (unsigned)s + 1;
  size_t parted = s;
  // From the ends.
  size_t j = handed.size(), k = code_end(source, source_length);
  while (j > target) {
    if (k > parted && handed[j - 1] == source[k - 1]) {
      --j;
      --k;
    } else if (handed[j - 1] == ' ' || handed[j - 1] == '\t') {
      --j;
    } else if (k > parted && blank(source[k - 1])) {
      --k;
    } else if (k >= parted + 2 && source[k - 1] == '/' && source[k - 2] == '*') {
      size_t open = k - 2;
      while (open >= parted + 2 &&
             !(source[open - 2] == '/' && source[open - 1] == '*'))
        --open;
      if (open < parted + 2)
        return (unsigned)parted + 1;
      k = open - 2;
    } else {
      return (unsigned)parted + 1;
    }
  }
  return (unsigned)k + 1;
}

struct clang_range {
  unsigned line1, col1, line2, col2;  // physical lines of clang's input
};

struct clang_fixit {
  std::string file;
  clang_range range;
  std::string text;
};

struct clang_message {
  bool verbatim = false;  // a line of clang's that is no message: as it is
  int kind = DK_ERROR;
  std::string file;       // empty when the message has no location
  unsigned line = 0, column = 0;
  std::string text;
  int option = 0;
  std::vector<clang_range> ranges;
  std::vector<clang_fixit> fixits;
  std::string raw;        // the line as clang wrote it
  bool made_error = false;  // a warning clang made an error
};

bool all_digits(const std::string &s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (!isdigit((unsigned char)c))
      return false;
  return true;
}

// "{L:C-L:C}" groups at the end of LEFT, taken off it.
void take_ranges(std::string &left, std::vector<clang_range> &ranges) {
  std::vector<clang_range> found;
  while (!left.empty() && left.back() == '}') {
    size_t open = left.rfind('{');
    if (open == std::string::npos)
      break;
    clang_range r;
    if (sscanf(left.c_str() + open, "{%u:%u-%u:%u}", &r.line1, &r.col1,
               &r.line2, &r.col2) != 4)
      break;
    found.insert(found.begin(), r);
    left.erase(open);
  }
  if (!found.empty() && !left.empty() && left.back() == ':')
    left.pop_back();
  ranges.insert(ranges.end(), found.begin(), found.end());
}

// The warning option of a message's trailing "[-Wname]" or
// "[-Werror,-Wname]" when our table has it: the tag leaves the text, which
// our own tag replaces.  CLANG_MADE_ERROR says clang's -Werror made it an
// error.  A name only clang has stays in the text.
int take_option(std::string &text, bool *clang_made_error) {
  *clang_made_error = false;
  if (text.empty() || text.back() != ']')
    return 0;
  size_t open = text.rfind(" [");
  if (open == std::string::npos)
    return 0;
  std::string inside = text.substr(open + 2, text.size() - open - 3);
  int row = 0;
  bool werror = false;
  std::stringstream items(inside);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item == "-Werror") {
      werror = true;
    } else if (item.compare(0, 2, "-W") == 0) {
      size_t found = find_option(item.c_str() + 1, VEXCOMP_LANG_MASK);
      if (found == OPTION_UNRECOGNIZED || found >= OPTION_ROW_COUNT ||
          !(option_table[found].flags & FLAG_WARNING) ||
          strcmp(option_table[found].text(), item.c_str()) != 0)
        return 0;
      // Settings such as -Wno-error=format reach the row an alias names.
      if (option_table[found].alias_target < OPTION_ROW_COUNT)
        found = option_table[found].alias_target;
      row = (int)found;
    } else {
      return 0;
    }
  }
  if (!row)
    return 0;
  text.erase(open);
  *clang_made_error = werror;
  return row;
}

// One line of clang's error stream read as a message header.
bool read_header(const std::string &line, clang_message *m) {
  static const struct {
    const char *word;
    int kind;
  } kinds[] = {{"fatal error", DK_FATAL}, {"error", DK_ERROR},
               {"warning", DK_WARNING},   {"note", DK_NOTE},
               {"remark", DK_NOTE}};
  size_t best = std::string::npos, text_at = 0;
  int kind = 0;
  for (const auto &k : kinds) {
    std::string word = k.word;
    size_t at;
    if (line.compare(0, word.size() + 2, word + ": ") == 0) {
      at = 0;
      if (best == std::string::npos || at < best) {
        best = 0;
        text_at = word.size() + 2;
        kind = k.kind;
      }
      continue;
    }
    at = line.find(": " + word + ": ");
    if (at != std::string::npos && (best == std::string::npos || at < best)) {
      best = at;
      text_at = at + word.size() + 4;
      kind = k.kind;
    }
  }
  if (best == std::string::npos)
    return false;
  m->kind = kind;
  m->text = line.substr(text_at);
  std::string left = line.substr(0, best);
  take_ranges(left, m->ranges);
  // FILE:LINE:COL or FILE:LINE; anything else is a program's name.
  size_t c2 = left.rfind(':');
  if (c2 != std::string::npos && all_digits(left.substr(c2 + 1))) {
    size_t c1 = left.rfind(':', c2 - 1);
    if (c2 > 0 && c1 != std::string::npos &&
        all_digits(left.substr(c1 + 1, c2 - c1 - 1))) {
      m->file = left.substr(0, c1);
      m->line = (unsigned)strtoul(left.c_str() + c1 + 1, nullptr, 10);
      m->column = (unsigned)strtoul(left.c_str() + c2 + 1, nullptr, 10);
    } else {
      m->file = left.substr(0, c2);
      m->line = (unsigned)strtoul(left.c_str() + c2 + 1, nullptr, 10);
    }
    if (m->file.empty() || m->line == 0)
      m->file.clear();
  }
  return true;
}

// fix-it:"FILE":{L:C-L:C}:"TEXT"
bool read_fixit(const std::string &line, clang_fixit *f) {
  if (line.compare(0, 8, "fix-it:\"") != 0)
    return false;
  size_t p = 8;
  std::string file;
  while (p < line.size() && line[p] != '"') {
    if (line[p] == '\\' && p + 1 < line.size())
      ++p;
    file += line[p++];
  }
  if (p >= line.size())
    return false;
  ++p;
  int used = 0;
  clang_range r;
  if (sscanf(line.c_str() + p, ":{%u:%u-%u:%u}:\"%n", &r.line1, &r.col1,
             &r.line2, &r.col2, &used) != 4 || used == 0)
    return false;
  p += (size_t)used;
  std::string text;
  for (; p < line.size() && line[p] != '"'; ++p) {
    if (line[p] != '\\' || p + 1 >= line.size()) {
      text += line[p];
      continue;
    }
    char c = line[++p];
    if (c == 'n')
      text += '\n';
    else if (c == 't')
      text += '\t';
    else if (c >= '0' && c <= '7') {
      int value = 0;
      for (int i = 0; i < 3 && p < line.size() && line[p] >= '0' &&
                      line[p] <= '7';
           ++i, ++p)
        value = value * 8 + (line[p] - '0');
      --p;
      text += (char)value;
    } else {
      text += c;
    }
  }
  f->file = file;
  f->range = r;
  f->text = text;
  return true;
}

bool summary_line(const std::string &line) {
  // "2 warnings and 1 error generated."
  return !line.empty() && isdigit((unsigned char)line[0]) &&
         line.size() > 11 &&
         line.compare(line.size() - 11, 11, " generated.") == 0;
}

// The first line of the report clang writes when it crashes: from there
// on nothing is a quote of the source.
bool crash_line(const std::string &line) {
  return line.compare(0, 26, "PLEASE submit a bug report") == 0 ||
         line.compare(0, 11, "Stack dump:") == 0;
}

bool include_line(const std::string &line) {
  size_t p = line.find_first_not_of(' ');
  if (p == std::string::npos)
    return false;
  return (line.compare(p, 22, "In file included from ") == 0 ||
          line.compare(p, 5, "from ") == 0) &&
         line.back() == ':';
}

std::vector<clang_message> read_messages(const std::string &stream) {
  std::vector<clang_message> out;
  std::istringstream in(stream);
  std::string line;
  // Lines after a message with a location are clang's quote of the source
  // (skipped: ours replaces it) up to the next message.
  bool in_quote = false;
  while (std::getline(in, line)) {
    clang_message m;
    m.raw = line;
    clang_fixit f;
    if (crash_line(line)) {
      in_quote = false;
      m.verbatim = true;
      m.text = line;
      out.push_back(m);
    } else if (read_fixit(line, &f)) {
      if (!out.empty() && !out.back().verbatim)
        out.back().fixits.push_back(f);
    } else if (include_line(line) || summary_line(line)) {
      in_quote = false;
    } else if (read_header(line, &m)) {
      int kind = m.kind;
      bool made_error = false;
      m.option = take_option(m.text, &made_error);
      // A warning clang made an error is reported by ours as a warning
      // made an error, with our tag (see report_message).
      if (kind == DK_ERROR && made_error) {
        m.kind = DK_WARNING;
        m.made_error = m.option > 0;
      }
      in_quote = !m.file.empty();
      out.push_back(m);
    } else if (!in_quote) {
      m.verbatim = true;
      m.text = line;
      out.push_back(m);
    }
  }
  return out;
}

// Our line maps for each file, built once: the ordinary maps that name it.
std::map<std::string, std::vector<unsigned>> maps_of_file;
// The file names of the line maps made from line markers; the names must
// outlive the maps and the file cache.
std::deque<std::string> kept_names;
line_map_set own_maps;

// Preprocessed input (-fpreprocessed, the second step of -save-temps):
// line maps of our own, made from its line markers as a reader of the
// text would make them, for the include chain and the quoting.
void make_maps_of_markers(const clang_input &in) {
  line_map_set_init(&own_maps, BUILTINS_LOCATION);
  line_table = &own_maps;
  // The line an entered file was included from: the line before the one
  // its leaving marker returns to.
  std::vector<unsigned> include_line(in.stretches.size(), 0);
  std::vector<size_t> open;
  for (size_t i = 0; i < in.stretches.size(); ++i) {
    if (in.stretches[i].flag == 1) {
      open.push_back(i);
    } else if (in.stretches[i].flag == 2 && !open.empty()) {
      include_line[open.back()] = in.stretches[i].presumed - 1;
      open.pop_back();
    }
  }
  size_t next = 0;
  const ordinary_line_map *map = nullptr;
  for (unsigned line = 1; line <= in.line_starts.size(); ++line) {
    if (next < in.stretches.size() && in.stretches[next].physical == line + 1) {
      size_t index = next++;
      const marked_stretch &s = in.stretches[index];
      if (map && s.flag == 1 && include_line[index] > 0)
        linemap_start_line(&own_maps, include_line[index], 1);
      kept_names.push_back(s.file);
      line_map_reason reason = !map || s.flag == 1 ? LC_ENTER
                               : s.flag == 2       ? LC_LEAVE
                                                   : LC_RENAME;
      map = linemap_add_ordinary_map(&own_maps, reason, (unsigned)s.sysp,
                                     kept_names.back().c_str(), s.presumed);
      continue;  // the marker's own line
    }
    if (!map)
      continue;
    const marked_stretch *s = in.stretch_of(line);
    if (!s)
      continue;
    size_t end = line < in.line_starts.size() ? in.line_starts[line] - 1
                                              : in.text.size();
    unsigned width = (unsigned)(end - in.line_starts[line - 1]) + 1;
    // Every column of the line is a location of its map.
    width = std::min(width, 1000u);
    linemap_start_line(&own_maps, s->presumed + (line - s->physical), width);
    linemap_column_location(&own_maps, width);
  }
}

void index_maps() {
  maps_of_file.clear();
  if (!line_table)
    return;
  const line_map_ordinary_info &info = line_table->info_ordinary;
  for (unsigned i = 0; i < info.used; ++i)
    if (info.maps[i].to_file)
      maps_of_file[info.maps[i].to_file].push_back(i);
}

// The location of LINE and COLUMN of FILE in our line maps; 0 when they
// have none.
location_t our_location(const std::string &file, unsigned line,
                        unsigned column) {
  auto found = maps_of_file.find(file);
  if (found == maps_of_file.end())
    return UNKNOWN_LOCATION;
  const line_map_ordinary_info &info = line_table->info_ordinary;
  for (unsigned i : found->second) {
    const ordinary_line_map *map = &info.maps[i];
    location_t end = i + 1 < info.used ? info.maps[i + 1].start_location
                                       : line_table->highest_location + 1;
    if (end <= map->start_location || line < map->to_line)
      continue;
    if (line > linemap_source_line(map, end - 1))
      continue;
    unsigned column_bits = map->column_and_range_bits - map->range_bits;
    if (column >= (1u << column_bits))
      column = 0;
    location_t at = linemap_line_column_location(line_table, map, line, column);
    // A column past the last one the map handed out on its last line (the
    // place after a line's last token) would fall into the next map: the
    // highest location of the line stands for it.
    if (i + 1 < info.used && at >= end)
      at = end - 1;
    return at;
  }
  return UNKNOWN_LOCATION;
}

// The location of physical line LINE and byte column COLUMN of clang's
// input, carried to the source.
location_t handed_location(const clang_input &in, unsigned line,
                           unsigned column) {
  const marked_stretch *s = in.stretch_of(line);
  if (!s)
    return UNKNOWN_LOCATION;
  unsigned presumed = s->presumed + (line - s->physical);
  location_t at = our_location(s->file, presumed, 0);
  if (at == UNKNOWN_LOCATION)
    return at;
  expanded_location x = expand_location(at);
  char_span source = source_line_at(x.file, x.line);
  return our_location(s->file, presumed,
                      source_column(in.physical_line(line), source.data,
                                    source.length, column));
}

// Whether byte AT of LINE (clang's input, where comments are gone) lies
// inside a string literal, after its opening quote.
bool inside_string_literal(const std::string &line, size_t at) {
  char quote = 0;
  for (size_t i = 0; i < at && i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  return quote == '"';
}

// The end (exclusive) of the printf or scanf conversion that begins with
// the '%' at byte AT of LINE.
size_t conversion_end(const std::string &line, size_t at) {
  size_t i = at + 1;
  auto digits = [&] {
    while (i < line.size() && isdigit((unsigned char)line[i]))
      ++i;
  };
  size_t mark = i;
  digits();
  if (i < line.size() && line[i] == '$')
    ++i;
  else
    i = mark;
  while (i < line.size() && strchr("-+ #0'", line[i]))
    ++i;
  if (i < line.size() && line[i] == '*')
    ++i;
  digits();
  if (i < line.size() && line[i] == '.') {
    ++i;
    if (i < line.size() && line[i] == '*')
      ++i;
    digits();
  }
  while (i < line.size() && strchr("hljztLq", line[i]))
    ++i;
  if (i < line.size() && line[i] == '[') {
    // A scanf set runs to its "]" (a "]" first in it is a member); clang's
    // range and fix-it stop before that "]".
    size_t close = line.find(']', i + (i + 1 < line.size() &&
                                               line[i + 1] == '^'
                                           ? 3
                                           : 2));
    return close == std::string::npos ? line.size() : close;
  }
  if (i < line.size() && line[i] != '"' && line[i] != '\\')
    ++i;
  return i;
}

// clang prints the end of a range inside a format string (a conversion
// such as "%d") as if it ended in a whole token: the end then runs on by
// the token clang lexes there ("%d\n" or "%d", v); }").  Such a range
// ends with its conversion.
void clip_conversion_range(const clang_input &in, clang_range *r) {
  if (r->line1 != r->line2 || r->col1 == 0 || r->col2 <= r->col1)
    return;
  std::string line = in.physical_line(r->line1);
  size_t at = r->col1 - 1;
  if (at >= line.size() || line[at] != '%' || !inside_string_literal(line, at))
    return;
  size_t end = conversion_end(line, at);
  if (end + 1 < r->col2)
    r->col2 = (unsigned)end + 1;
}

struct reporting_without_option_check {
  diagnostic_state *dc = global_diagnostic_state;
  int (*saved)(int, unsigned, void *) = dc->option_enabled;
  // clang saw every warning option and decided which warnings are on; ours
  // classify what it gave (-Werror=, -Wno-error=, -w).
  reporting_without_option_check() { dc->option_enabled = nullptr; }
  ~reporting_without_option_check() { dc->option_enabled = saved; }
};

// Our location of M's FILE:LINE:COL (0 without a file), and in *PHYSICAL
// the line of clang's input it stands on (0 when none).
location_t caret_of(const clang_input &in, const clang_message &m,
                    unsigned *physical_out) {
  location_t caret = UNKNOWN_LOCATION;
  unsigned physical = 0;
  if (!m.file.empty()) {
    unsigned preferred = m.ranges.empty() ? 0 : m.ranges[0].line1;
    physical = in.physical_of(m.file, m.line, preferred);
    unsigned column = m.column;
    if (physical && m.column) {
      location_t line_start = our_location(m.file, m.line, 0);
      if (line_start != UNKNOWN_LOCATION) {
        expanded_location x = expand_location(line_start);
        char_span source = source_line_at(x.file, x.line);
        column = source_column(in.physical_line(physical), source.data,
                               source.length, m.column);
      }
    }
    caret = our_location(m.file, m.line, column);
  }
  *physical_out = physical;
  return caret;
}

bool report_message(const clang_input &in, const clang_message &m) {
  unsigned physical = 0;
  location_t caret = caret_of(in, m, &physical);
  annotated_location where(line_table, caret);
  bool first = true;
  for (clang_range r : m.ranges) {
    clip_conversion_range(in, &r);
    location_t start = handed_location(in, r.line1, r.col1);
    // clang's range ends after its last byte.
    location_t finish =
        handed_location(in, r.line2, r.col2 > 1 ? r.col2 - 1 : r.col2);
    if (!start || !finish)
      continue;
    if (first && r.line1 == physical && r.line2 == physical &&
        r.col1 <= m.column && m.column < r.col2) {
      where.set_range(0, combine_caret_and_range(caret, start, finish),
                      SHOW_RANGE_WITH_CARET);
    } else {
      where.add_range(combine_caret_and_range(start, start, finish),
                      SHOW_RANGE_WITHOUT_CARET, nullptr);
    }
    first = false;
  }
  for (const clang_fixit &f : m.fixits) {
    location_t start = handed_location(in, f.range.line1, f.range.col1);
    location_t next = handed_location(in, f.range.line2, f.range.col2);
    if (start && next)
      where.add_fixit(start, next, f.text.c_str());
  }
  reporting_without_option_check scope;
  // clang had the command line's -Werror, -Werror= and -Wno-error= too,
  // and it alone reads the diagnostic pragmas of the code: whether a
  // warning of an option is an error is clang's word ("#pragma GCC
  // diagnostic error" makes one, "... warning" keeps one under -Werror).
  // Ours report it so, tagged as a warning made an error.
  diagnostic_state *dc = global_diagnostic_state;
  if (m.kind != DK_WARNING || m.option <= 0)
    return issue_diagnostic(&where, m.option, m.kind, "%s", m.text.c_str());
  diagnostic_kind saved = diagnostic_classify_option(
      dc, m.option, m.made_error ? DK_ERROR : DK_WARNING, UNKNOWN_LOCATION);
  if (saved == DK_IGNORED)
    diagnostic_classify_option(dc, m.option, DK_IGNORED, UNKNOWN_LOCATION);
  bool shown = issue_diagnostic(&where, m.option, m.kind, "%s", m.text.c_str());
  diagnostic_classify_option(dc, m.option, saved, UNKNOWN_LOCATION);
  return shown;
}

// clang's own report that the part of it which compiles died.
bool crash_message(const clang_message &m) {
  return !m.verbatim && m.file.empty() &&
         (m.text.compare(0, 29, "clang frontend command failed") == 0 ||
          m.text.compare(0, 25, "unable to execute command") == 0);
}

// The place clang was at when it crashed: the first entry of its stack dump
// that names one ("1.\tFILE:LINE:COL: current parser token 'x'").
bool crash_place(const std::string &line, clang_message *m) {
  size_t p = 0;
  while (p < line.size() && isdigit((unsigned char)line[p]))
    ++p;
  if (p == 0 || line.compare(p, 2, ".\t") != 0)
    return false;
  std::string rest = line.substr(p + 2);
  // The first ": " that ends a FILE:LINE:COL.
  for (size_t colon = rest.find(": "); colon != std::string::npos;
       colon = rest.find(": ", colon + 1)) {
    std::string left = rest.substr(0, colon);
    size_t c2 = left.rfind(':');
    if (c2 == std::string::npos || !all_digits(left.substr(c2 + 1)))
      continue;
    size_t c1 = c2 > 0 ? left.rfind(':', c2 - 1) : std::string::npos;
    if (c1 == std::string::npos || c1 == 0 ||
        !all_digits(left.substr(c1 + 1, c2 - c1 - 1)))
      continue;
    m->file = left.substr(0, c1);
    m->line = (unsigned)strtoul(left.c_str() + c1 + 1, nullptr, 10);
    m->column = (unsigned)strtoul(left.c_str() + c2 + 1, nullptr, 10);
    return m->line != 0;
  }
  return false;
}

// A crash of clang's, reported as our internal error once the run has
// cleaned up after itself.
bool crash_pending = false;
location_t crash_location = UNKNOWN_LOCATION;
std::string crash_text;

}  // namespace

void report_clang_crash() {
  if (!crash_pending)
    return;
  crash_pending = false;
  // The JSON formats write their document at this internal error too, so
  // that clang's report and the messages before it reach the user.
  json_output_write_at_internal_error(global_diagnostic_state);
  annotated_location where(line_table, crash_location);
  issue_diagnostic(&where, 0, DK_ICE_NOBT, "%s", crash_text.c_str());
}

bool leading_marker_name(const std::string &text, std::string *name) {
  static const char head[] = "# 1 \"";
  if (text.compare(0, sizeof head - 1, head) != 0)
    return false;
  size_t end = text.find('\n');
  const char *p = text.data() + sizeof head - 1;
  *name = unquote_marker_name(p, text.data() + (end == std::string::npos
                                                    ? text.size()
                                                    : end));
  return true;
}

void add_clang_message_words(std::vector<std::string> &words) {
  // The error limit is ours alone (clang would only say it ignores it).
  for (size_t i = 0; i < words.size();)
    if (words[i].compare(0, 13, "-fmax-errors=") == 0)
      words.erase(words.begin() + (long)i);
    else
      ++i;
  words.insert(words.end(),
               {"-fno-color-diagnostics", "-fdiagnostics-parseable-fixits",
                "-fdiagnostics-print-source-range-info",
                "-fdiagnostics-show-option", "-ferror-limit=0",
                "-Wno-fatal-errors", "-fno-diagnostics-show-note-include-stack",
                "-fmessage-length=0"});
}

// clang's error stream goes to a file in memory: a temporary file on disk
// costs its making and, on ext4, its removal when closed, both on every
// compile's way.
bool clang_messages_open(clang_messages *messages) {
  int fd = memfd_create("clang-messages", MFD_CLOEXEC);
  messages->file = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (!messages->file) {
    if (fd >= 0)
      close(fd);
    messages->file = tmpfile();
  }
  return messages->file != nullptr;
}

void clang_messages_redirect(const clang_messages &messages) {
  if (messages.file)
    dup2(fileno(messages.file), 2);
}

void clang_messages_report(clang_messages *messages, const int *wait_status) {
  if (!messages->file)
    return;
  std::string stream;
  rewind(messages->file);
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, messages->file)) > 0)
    stream.append(buffer, n);
  fclose(messages->file);
  messages->file = nullptr;
  bool signaled = wait_status && WIFSIGNALED(*wait_status);
  bool failed = wait_status && !(WIFEXITED(*wait_status) &&
                                 WEXITSTATUS(*wait_status) == 0);
  if (stream.empty() && !failed)
    return;

  clang_input in;
  read_clang_input(*messages, &in);
  if (!line_table)
    make_maps_of_markers(in);
  index_maps();

  std::vector<clang_message> list = read_messages(stream);
  // clang crashed, was killed, or failed without a message we can read:
  // then its lines that are no message about the code are carried in our
  // internal error, not left on the error stream as they are.
  bool crash_report = false, readable = false;
  for (const clang_message &m : list) {
    if (crash_message(m) || (m.verbatim && crash_line(m.raw)))
      crash_report = true;
    else if (!m.verbatim)
      readable = true;
  }
  bool crashed = signaled || (failed && (crash_report || !readable));
  std::string carried;
  bool in_crash_report = false, placed = false;
  if (crashed) {
    crash_location = UNKNOWN_LOCATION;
    for (const clang_message &m : list) {
      clang_message place;
      if (!placed && m.verbatim && crash_place(m.raw, &place)) {
        unsigned physical = 0;
        crash_location = caret_of(in, place, &physical);
        placed = crash_location != UNKNOWN_LOCATION;
      }
    }
  }
  diagnostic_state *dc = global_diagnostic_state;
  bool open_group = false, shown = false;
  for (const clang_message &m : list) {
    if (crashed && (crash_message(m) || (m.verbatim && crash_line(m.raw))))
      in_crash_report = true;
    if (crashed && (m.verbatim || in_crash_report)) {
      carried += "\n" + m.raw;
      continue;
    }
    if (m.verbatim) {
      fprintf(stderr, "%s\n", m.text.c_str());
      continue;
    }
    if (m.kind == DK_NOTE && open_group) {
      // A note belongs to the message before it and goes where it went.
      if (shown)
        report_message(in, m);
      continue;
    }
    if (open_group)
      diagnostic_group_end(dc);
    diagnostic_group_begin(dc);
    open_group = true;
    shown = report_message(in, m);
  }
  if (open_group)
    diagnostic_group_end(dc);
  if (!crashed)
    return;
  char head[128];
  if (signaled)
    snprintf(head, sizeof head, "clang ended with signal %d (%s)",
             WTERMSIG(*wait_status), strsignal(WTERMSIG(*wait_status)));
  else if (crash_report)
    snprintf(head, sizeof head, "clang crashed");
  else
    snprintf(head, sizeof head, "clang exited with status %d without a "
             "message", WEXITSTATUS(*wait_status));
  crash_text = head;
  if (!carried.empty())
    crash_text += ":" + carried;
  crash_pending = true;
}
