// Compiles and executes patterns from fuzz input.  Input: one selector
// byte (POSIX compile flags in bits 0-3, execution flags in bits 4-5; bit 6
// chooses the lower layer, with a little-endian syntax word in the next four
// bytes), then the pattern up to a NUL byte, then the subject.  Besides
// memory errors it checks that offsets stay inside the subject, that groups
// lie inside the match, and that the first-byte map never hides a match.
#include "support/posix-regex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void require(bool ok) {
  if (!ok)
    abort();
}

void check_posix(int cflags, int eflags, const std::string &pattern, const std::string &subject) {
  regex_pattern re = {};
  int code = posix_regcomp(&re, pattern.c_str(), cflags);
  char message[80];
  require(posix_regerror(code, &re, message, sizeof message) > 1);
  if (code == 0) {
    regex_match_pair m[12];
    int r = posix_regexec(&re, subject.c_str(), 12, m, eflags);
    int plain = posix_regexec(&re, subject.c_str(), 0, nullptr, eflags);
    require(r == plain);
    int length = static_cast<int>(strlen(subject.c_str()));
    if (r == 0 && !(cflags & REG_NOSUB)) {
      require(0 <= m[0].rm_so && m[0].rm_so <= m[0].rm_eo && m[0].rm_eo <= length);
      for (int i = 1; i < 12; ++i) {
        if (m[i].rm_so == -1) {
          require(m[i].rm_eo == -1);
          continue;
        }
        require(static_cast<size_t>(i) <= re.group_count);
        require(m[0].rm_so <= m[i].rm_so && m[i].rm_so <= m[i].rm_eo &&
                m[i].rm_eo <= m[0].rm_eo);
      }
    }
  }
  posix_regfree(&re);
}

void check_lower(unsigned syntax, const std::string &pattern, const std::string &subject) {
  regex_pattern re = {};
  char map[256];
  re.first_bytes = map;
  int code = regex_compile_code(pattern.data(), pattern.size(), syntax, &re);
  require(code >= 0 && code <= 16);
  if (code == 0) {
    int length = static_cast<int>(subject.size());
    match_registers regs = {0, nullptr, nullptr};
    int found = regex_search(&re, subject.data(), length, 0, length, &regs);
    require(found >= -2 && found <= length);
    if (found >= 0) {
      require(regs.start[0] == found && regs.end[0] >= found && regs.end[0] <= length);
      require(regex_match(&re, subject.data(), length, found, nullptr) == regs.end[0] - found);
    }
    // Without the first-byte map the search must find the same position.
    regex_pattern plain = re;
    plain.first_bytes = nullptr;
    plain.first_bytes_ready = 0;
    int unmapped = regex_search(&plain, subject.data(), length, 0, length, nullptr);
    require(found == -2 || unmapped == -2 || unmapped == found);
    int back = regex_search(&re, subject.data(), length, length, -length, nullptr);
    require(back >= -2 && back <= length);
    // Both pieces of a split subject read as one text.
    int half = length / 2;
    int split = regex_search_2(&re, subject.data(), half, subject.data() + half, length - half,
                               0, length, nullptr, length);
    require(found == -2 || split == -2 || split == found);
    free(regs.start);
    free(regs.end);
  }
  re.first_bytes = nullptr;
  posix_regfree(&re);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  unsigned selector = data[0];
  size_t at = 1;
  unsigned syntax = 0;
  bool lower = selector & 0x40;
  if (lower) {
    if (size < 5)
      return 0;
    syntax = data[1] | data[2] << 8 | data[3] << 16 | static_cast<unsigned>(data[4]) << 24;
    at = 5;
  }
  const uint8_t *nul = static_cast<const uint8_t *>(memchr(data + at, 0, size - at));
  size_t pattern_end = nul ? static_cast<size_t>(nul - data) : size;
  // Small inputs keep the backtracking search quick.
  if (pattern_end - at > 96 || size - pattern_end > 256)
    return 0;
  std::string pattern(reinterpret_cast<const char *>(data + at), pattern_end - at);
  std::string subject;
  if (nul)
    subject.assign(reinterpret_cast<const char *>(nul + 1), size - pattern_end - 1);
  if (lower)
    check_lower(syntax, pattern, subject);
  else
    check_posix(static_cast<int>(selector & 0xF), static_cast<int>(selector >> 4 & 3), pattern,
                subject);
  return 0;
}
