// Debug information in clang's assembly: ".file", ".loc" and ".cfi_"
// directives, ".debug_*" sections, comment lines ("@DEBUG_VALUE" and the
// like) and the local labels that only those refer to.
#include "platform/toolchain/vexcomp-dump.h"

#include <cctype>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos)
    return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool starts(const std::string &s, const char *p) {
  return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

// The directive's first word ends at a blank or a comma.
bool directive(const std::string &s, const char *name) {
  size_t n = std::char_traits<char>::length(name);
  return starts(s, name) &&
         (s.size() == n || s[n] == ' ' || s[n] == '\t' || s[n] == ',');
}

// The line without a trailing "@" comment outside quotes.
std::string without_comment(const std::string &line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && quoted)
      ++i;
    else if (c == '"')
      quoted = !quoted;
    else if (c == '@' && !quoted &&
             (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      size_t end = i;
      while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
      return line.substr(0, end);
    }
  }
  return line;
}

bool label_char(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' ||
         c == '$';
}

// ".Lname" when the line defines a local label and nothing else.
std::string local_label(const std::string &s) {
  if (!starts(s, ".L") || s.back() != ':')
    return "";
  std::string name = s.substr(0, s.size() - 1);
  for (char c : name)
    if (!label_char(c))
      return "";
  return name;
}

}  // namespace

std::string strip_debug_information(const std::string &assembly) {
  std::vector<std::string> kept;
  std::istringstream in(assembly);
  std::string line;
  bool in_debug_section = false;
  while (std::getline(in, line)) {
    std::string s = trim(line);
    if (directive(s, ".section") || directive(s, ".pushsection")) {
      size_t b = s.find_first_of(" \t");
      std::string name = b == std::string::npos ? "" : trim(s.substr(b));
      name = name.substr(0, name.find_first_of(", \t"));
      if (!name.empty() && name[0] == '"')
        name = name.substr(1);
      in_debug_section = starts(name, ".debug_");
      if (in_debug_section)
        continue;
    } else if (directive(s, ".text") || directive(s, ".data") ||
               directive(s, ".bss") || directive(s, ".previous") ||
               directive(s, ".popsection")) {
      in_debug_section = false;
    }
    if (in_debug_section || s.empty() || s[0] == '@')
      continue;
    if (directive(s, ".file") || directive(s, ".loc") ||
        directive(s, ".loc_mark_labels") || starts(s, ".cfi_") ||
        directive(s, ".ident"))
      continue;
    kept.push_back(without_comment(line));
  }

  // Local labels that no kept line refers to marked places for the debug
  // information only.
  std::set<std::string> referenced;
  for (const std::string &k : kept) {
    if (!local_label(trim(k)).empty())
      continue;
    for (size_t i = k.find(".L"); i != std::string::npos;
         i = k.find(".L", i + 2)) {
      if (i > 0 && label_char(k[i - 1]) && k[i - 1] != '.')
        continue;
      size_t e = i;
      while (e < k.size() && label_char(k[e]))
        ++e;
      referenced.insert(k.substr(i, e - i));
    }
  }
  std::string out;
  for (const std::string &k : kept) {
    std::string label = local_label(trim(k));
    if (!label.empty() && !referenced.count(label))
      continue;
    out += k;
    out += '\n';
  }
  return out;
}
