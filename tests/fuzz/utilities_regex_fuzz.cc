// Fuzz target: the utilities' regular expressions.  The first line of the
// input (after a first byte whose low four bits are the compile flags, so
// that the digits 0 to 9 name them, and whose bit 0x40 selects the C.UTF-8
// locale, so that the letters A to O do) is the pattern, the rest the
// subject.
#include "regex-engine.h"
#include "regex_fuzz_input.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string pattern, subject;
  if (!regex_fuzz_input(data, size, 200, 10, 3, &pattern, &subject))
    return 0;
  int cflags = data[0] & 0xF;
  setlocale(LC_ALL, (data[0] & 0x40) ? "C.UTF-8" : "C");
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
