// Fuzz target: the utilities' regular expressions.  The first line of the
// input (after a first byte whose low four bits are the compile flags, so
// that the digits 0 to 9 name them, and whose bit 0x40 selects the C.UTF-8
// locale, so that the letters A to O do) is the pattern, the rest the
// subject.
#include "regex-engine.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  int cflags = data[0] & 0xF;
  setlocale(LC_ALL, (data[0] & 0x40) ? "C.UTF-8" : "C");
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos)
    return 0;
  size_t newline = text.find('\n');
  std::string pattern = text.substr(0, newline);
  std::string subject =
      newline == std::string::npos ? "" : text.substr(newline + 1);
  // Long repetitions make large trees; they are the engine's limits, not
  // what the target looks for.
  if (pattern.size() > 200 || subject.size() > 200)
    return 0;
  // Each "+" or interval copies its operand, so a run of them doubles the
  // tree again and again; long intervals make long chains of optional
  // copies whose closures grow with the square of their length.
  int copies = 0, digits = 0;
  for (char c : pattern) {
    copies += c == '+' || c == '{';
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 3)
      return 0;
  }
  if (copies > 10)
    return 0;
  tamsel::regex_t re;
  if (tamsel::regcomp(&re, pattern.c_str(), cflags) != 0) {
    setlocale(LC_ALL, "C");
    return 0;
  }
  tamsel::regmatch_t m[10];
  for (int eflags : {0, 1, 2, 3}) {
    int with_positions = tamsel::regexec(&re, subject.c_str(), 10, m, eflags);
    tamsel::regmatch_t whole[1];
    int match_only = tamsel::regexec(&re, subject.c_str(), 1, whole, eflags);
    int without = tamsel::regexec(&re, subject.c_str(), 0, nullptr, eflags);
    // Every way of searching must agree, on the same match, and positions
    // lie in the subject.
    if (with_positions != without || match_only != without)
      abort();
    if (with_positions != 0 || (cflags & 8))
      continue;
    if (m[0].rm_so != whole[0].rm_so || m[0].rm_eo != whole[0].rm_eo)
      abort();
    for (int i = 0; i < 10; ++i) {
      if (m[i].rm_so == -1 && m[i].rm_eo == -1)
        continue;
      if (m[i].rm_so < m[0].rm_so || m[i].rm_so > m[i].rm_eo ||
          m[i].rm_eo > m[0].rm_eo)
        abort();
    }
  }
  tamsel::regfree(&re);
  setlocale(LC_ALL, "C");
  return 0;
}
