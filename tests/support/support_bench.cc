// Benchmarks of the support library's regular expressions and MD5 (not run
// by CTest):  build/<dir>/tests/support/support_bench
#include "support/md5.h"
#include "support/posix-regex.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void version_check(benchmark::State &state) {
  regex_pattern re = {};
  posix_regcomp(&re, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$", REG_EXTENDED | REG_NOSUB);
  for (auto _ : state)
    benchmark::DoNotOptimize(posix_regexec(&re, "13.3.0", 0, nullptr, 0));
  posix_regfree(&re);
}
BENCHMARK(version_check);

// A literal that is absent: the first-byte map skips every position.
void search_absent_literal(benchmark::State &state) {
  std::string text(65536, 'x');
  regex_pattern re = {};
  posix_regcomp(&re, "needle", REG_EXTENDED);
  for (auto _ : state)
    benchmark::DoNotOptimize(posix_regexec(&re, text.c_str(), 0, nullptr, 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
  posix_regfree(&re);
}
BENCHMARK(search_absent_literal);

// Groups recorded on a match found near the end of a long text.
void search_with_groups(benchmark::State &state) {
  std::string text = std::string(4096, 'y') + "key=value;";
  regex_pattern re = {};
  posix_regcomp(&re, "([a-z]+)=([a-z]+);", REG_EXTENDED);
  regex_match_pair m[3];
  for (auto _ : state)
    benchmark::DoNotOptimize(posix_regexec(&re, text.c_str(), 3, m, 0));
  posix_regfree(&re);
}
BENCHMARK(search_with_groups);

// Nested loops that can split the text in very many ways.
void ambiguous_loops(benchmark::State &state) {
  std::string text(static_cast<size_t>(state.range(0)), 'a');
  regex_pattern re = {};
  posix_regcomp(&re, "(a*)*b", REG_EXTENDED);
  for (auto _ : state)
    benchmark::DoNotOptimize(posix_regexec(&re, text.c_str(), 0, nullptr, 0));
  posix_regfree(&re);
}
BENCHMARK(ambiguous_loops)->Arg(16)->Arg(64)->Arg(256);

void md5_buffer(benchmark::State &state) {
  std::string data(1 << 20, 'm');
  unsigned char digest[16];
  for (auto _ : state)
    benchmark::DoNotOptimize(md5_digest_buffer(data.data(), data.size(), digest));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(md5_buffer);

}  // namespace

BENCHMARK_MAIN();
