// Benchmark (not built by CMake, not run by CTest): regexec of the
// utilities' regular expressions on a few patterns and subjects.  Built by
// regex-search.sh once against the current engine and once against an
// earlier revision, so the two can be compared.
#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

#include "regex-engine.h"

namespace {

using tamsel::REG_EXTENDED;
using tamsel::REG_ICASE;

void run(benchmark::State &state, const char *pattern, int cflags,
         const std::string &subject, size_t nmatch, const char *locale = "C") {
  setlocale(LC_ALL, locale);
  tamsel::regex_t re;
  if (tamsel::regcomp(&re, pattern, cflags) != 0) {
    state.SkipWithError("pattern does not compile");
    return;
  }
  tamsel::regmatch_t m[10];
  int result = 0;
  for (auto _ : state) {
    result = tamsel::regexec(&re, subject.c_str(), nmatch, m, 0);
    benchmark::DoNotOptimize(result);
  }
  state.counters["matched"] = result == 0;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)subject.size());
  tamsel::regfree(&re);
  setlocale(LC_ALL, "C");
}

std::string text(size_t size) {
  std::string s;
  const char *words[] = {"alpha ", "beta ", "gamma ", "delta ", "foobar "};
  for (size_t i = 0; s.size() < size; ++i)
    s += words[(i * 7) % 5];
  return s;
}

void BM_YesNoAnswer(benchmark::State &state) {
  run(state, "^[yY]", REG_EXTENDED, "yes", 0);
}
void BM_LiteralIn64KiB(benchmark::State &state) {
  run(state, "needle", REG_EXTENDED, text(65536) + "needle", 0);
}
void BM_WordBoundaryIn64KiB(benchmark::State &state) {
  run(state, "\\bfoo\\b", REG_EXTENDED, text(65536) + " foo", 0);
}
void BM_GroupsOver4KiB(benchmark::State &state) {
  std::string s;
  while (s.size() < 4096)
    s += "ab";
  run(state, "(a|b)*c", REG_EXTENDED, s + "c", 2);
}
void BM_AmbiguousGroupsNoMatch(benchmark::State &state) {
  run(state, "(x+x+)+y", REG_EXTENDED, std::string(24, 'x'), 2);
}
void BM_AmbiguousGroupsMatch(benchmark::State &state) {
  run(state, "(x+x+)+y", REG_EXTENDED, std::string(24, 'x') + "y", 2);
}
void BM_BackReference(benchmark::State &state) {
  run(state, "^(a+)\\1$", REG_EXTENDED, std::string(200, 'a'), 2);
}
void BM_Utf8Bracket(benchmark::State &state) {
  std::string s;
  while (s.size() < 4096)
    s += "caf\xc3\xa9 ";
  run(state, "[\xc3\xa9\xc3\xa8]+x", REG_EXTENDED, s, 1, "C.UTF-8");
}

// Ignoring case in UTF-8 over 4 KiB, with characters whose upper case has
// another length, every candidate start failing after a few characters.
void BM_Utf8IgnoreCaseGroups(benchmark::State &state) {
  std::string s;
  while (s.size() < 4096)
    s += "a\xc4\xb1" "b\xc5\xbf ";
  run(state, "(a)(i)(s)", REG_EXTENDED | REG_ICASE, s, 4, "C.UTF-8");
}

} // namespace

BENCHMARK(BM_YesNoAnswer);
BENCHMARK(BM_LiteralIn64KiB);
BENCHMARK(BM_WordBoundaryIn64KiB);
BENCHMARK(BM_GroupsOver4KiB);
BENCHMARK(BM_AmbiguousGroupsNoMatch);
BENCHMARK(BM_AmbiguousGroupsMatch);
BENCHMARK(BM_BackReference);
BENCHMARK(BM_Utf8Bracket);
BENCHMARK(BM_Utf8IgnoreCaseGroups);
BENCHMARK_MAIN();
