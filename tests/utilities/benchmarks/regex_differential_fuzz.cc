// Differential fuzz target (not built by CMake; see regex-differential.sh):
// the overall match (leftmost-longest) of this engine and of an earlier one
// must be the same.  Input as in tests/fuzz/utilities_regex_fuzz.cc.
#include <clocale>
#include <climits>
#include <cwchar>
#include <wctype.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "regex-engine.h"
#include "../../fuzz/regex_fuzz_input.h"

// The earlier engine, compiled with its namespace renamed.  Its regex_t
// is laid out as this one's; it is only handled through a pointer here.
namespace tamsel_old {
struct regex_t;
struct regmatch_t {
  int32_t rm_so, rm_eo;
};
int regcomp(regex_t *preg, const char *pattern, int cflags);
int regexec(const regex_t *preg, const char *string, size_t nmatch,
            regmatch_t pmatch[], int eflags);
void regfree(regex_t *preg);
} // namespace tamsel_old

namespace {

// The engines differ on purpose where the current rules differ from the
// earlier engine: "." and brackets never take an invalid UTF-8 byte.
bool valid_text(const std::string &s) {
  return mbstowcs(nullptr, s.c_str(), 0) != (size_t)-1;
}

// Engines before the offsets table left a character unfolded when its
// upper case has another byte length (and ran ASCII patterns byte-wise
// when ignoring case); this one folds it.
bool length_changing_fold(const std::string &s) {
  mbstate_t state{};
  for (size_t i = 0; i < s.size();) {
    wchar_t wc;
    size_t n = mbrtowc(&wc, s.c_str() + i, s.size() - i, &state);
    if (n == 0 || n > s.size())
      return false;
    char buf[MB_LEN_MAX];
    mbstate_t out{};
    wchar_t upper = (wchar_t)towupper((wint_t)wc);
    if (upper != wc && wcrtomb(buf, upper, &out) != n)
      return true;
    i += n;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string pattern, subject;
  if (!regex_fuzz_input(data, size, 40, 4, 2, &pattern, &subject))
    return 0;
  int cflags = data[0] & 0x7;  // positions wanted: no REG_NOSUB
  bool utf8 = data[0] & 0x40;
  setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
  if (utf8 && (!valid_text(pattern) || !valid_text(subject))) {
    setlocale(LC_ALL, "C");
    return 0;
  }
  if (utf8 && (cflags & 2) &&
      (length_changing_fold(pattern) || length_changing_fold(subject))) {
    setlocale(LC_ALL, "C");
    return 0;
  }
  tamsel::regex_t now;
  alignas(16) char then_storage[256];
  auto *then = reinterpret_cast<tamsel_old::regex_t *>(then_storage);
  int compiled_now = tamsel::regcomp(&now, pattern.c_str(), cflags);
  int compiled_then = tamsel_old::regcomp(then, pattern.c_str(), cflags);
  if (compiled_now != compiled_then) {
    fprintf(stderr, "compile %d, earlier %d\n", compiled_now, compiled_then);
    abort();
  }
  if (compiled_now == 0) {
    for (int eflags : {0, 1, 2, 3}) {
      tamsel::regmatch_t a[1];
      tamsel_old::regmatch_t b[1];
      int ra = tamsel::regexec(&now, subject.c_str(), 1, a, eflags);
      int rb = tamsel_old::regexec(then, subject.c_str(), 1, b, eflags);
      if (ra != rb ||
          (ra == 0 && (a[0].rm_so != b[0].rm_so || a[0].rm_eo != b[0].rm_eo))) {
        fprintf(stderr, "eflags %d: %d (%d,%d), earlier %d (%d,%d)\n", eflags,
                ra, a[0].rm_so, a[0].rm_eo, rb, b[0].rm_so, b[0].rm_eo);
        abort();
      }
    }
    tamsel::regfree(&now);
    tamsel_old::regfree(then);
  }
  setlocale(LC_ALL, "C");
  return 0;
}
