// See vexcomp-debug-files.h.  The directives are clang's (one per line,
// a tab after ".file", strings quoted with the assembler's escapes); the
// checksums are written for the assembler the driver runs
// (arm-linux-gnueabihf-as).
#include "platform/toolchain/vexcomp-debug-files.h"

#include "support/md5.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// One ".file N" line: where its text ends before any checksum, and the
// path it names.
struct file_entry {
  size_t line_start, keep_end, line_end;
  std::string path;
  std::string md5;  // 32 hex digits, or empty when unreadable
};

// Reads a quoted string at S[*at]; false if there is none.
bool read_quoted(const std::string &s, size_t *at, std::string *out) {
  size_t i = *at;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  if (i >= s.size() || s[i] != '"')
    return false;
  out->clear();
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      *out += s[i];
      continue;
    }
    ++i;
    if (s[i] >= '0' && s[i] <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7';
           ++k, ++i)
        v = v * 8 + (s[i] - '0');
      --i;
      *out += (char)v;
    } else if (s[i] == 'n') {
      *out += '\n';
    } else if (s[i] == 't') {
      *out += '\t';
    } else {
      *out += s[i];
    }
  }
  if (i >= s.size())
    return false;
  *at = i + 1;
  return true;
}

std::string file_md5(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return "";
  unsigned char digest[16];
  int failed = md5_digest_stream(f, digest);
  fclose(f);
  if (failed)
    return "";
  // The assembler reads the operand as a 128-bit number and stores it in
  // the target's (little-endian) byte order, while the line table holds the
  // digest's bytes in their own order: the number is the digest read
  // backwards.
  char hex[33];
  for (int i = 0; i < 16; ++i)
    snprintf(hex + 2 * i, 3, "%02x", digest[15 - i]);
  return hex;
}

std::string joined(const std::string &dir, const std::string &name) {
  if (dir.empty() || name[0] == '/')
    return name;
  return dir + "/" + name;
}

}  // namespace

std::string set_file_checksums(const std::string &assembly) {
  std::vector<file_entry> entries;
  std::string compilation_dir;
  struct parsed {
    size_t index;
    unsigned number;
    std::string dir, name;
    bool has_dir;
  };
  std::vector<parsed> lines;
  for (size_t start = 0; start < assembly.size();) {
    size_t end = assembly.find('\n', start);
    if (end == std::string::npos)
      end = assembly.size();
    std::string line = assembly.substr(start, end - start);
    unsigned number;
    int used = 0;
    if (sscanf(line.c_str(), "\t.file\t%u%n", &number, &used) == 1) {
      size_t at = (size_t)used;
      std::string first, second;
      if (read_quoted(line, &at, &first)) {
        size_t after_first = at;
        bool has_dir = read_quoted(line, &at, &second);
        if (!has_dir)
          at = after_first;
        file_entry e;
        e.line_start = start;
        e.keep_end = start + at;
        e.line_end = end;
        entries.push_back(e);
        lines.push_back({entries.size() - 1, number, has_dir ? first : "",
                         has_dir ? second : first, has_dir});
        if (number == 0 && has_dir)
          compilation_dir = first;
      }
    }
    start = end + 1;
  }
  // Only a table with checksums (DWARF 5) gets them.
  if (entries.empty() || assembly.find(" md5 0x") == std::string::npos)
    return assembly;
  bool all = true;
  for (const parsed &p : lines) {
    std::string dir = p.has_dir ? joined(compilation_dir, p.dir)
                                : compilation_dir;
    file_entry &e = entries[p.index];
    e.path = joined(dir, p.name);
    e.md5 = file_md5(e.path);
    if (e.md5.empty())
      all = false;
  }
  std::string out;
  size_t done = 0;
  for (const file_entry &e : entries) {
    out.append(assembly, done, e.keep_end - done);
    if (all)
      out += " md5 0x" + e.md5;
    // What follows the name other than the old checksum (an embedded
    // source) stays.
    std::string rest = assembly.substr(e.keep_end, e.line_end - e.keep_end);
    size_t m = rest.find(" md5 0x");
    if (m != std::string::npos) {
      size_t k = m + 7;
      while (k < rest.size() && isxdigit((unsigned char)rest[k]))
        ++k;
      rest.erase(m, k - m);
    }
    out += rest;
    done = e.line_end;
  }
  out.append(assembly, done, std::string::npos);
  return out;
}

bool set_file_checksums_in_file(const std::string &path) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  std::string fixed = set_file_checksums(text);
  if (fixed == text)
    return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << fixed;
  out.close();
  return bool(out);
}
