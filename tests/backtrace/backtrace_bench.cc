// Benchmark: pc lookups per second over a large binary with full debug
// information (the project's own vexel built with DWARF 5).  Not a test.
//
//   backtrace_bench FILE [benchmark options]
// FILE defaults to $BACKTRACE_BENCH_FILE.
#include "read_all.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

std::string bench_file;

void on_error(void *, const char *msg, int errnum) {
  fprintf(stderr, "error %d %s\n", errnum, msg);
}
int on_frame(void *data, uintptr_t, const char *, int line, const char *) {
  *static_cast<long *>(data) += line;
  return 0;
}

struct Loaded {
  backtrace_test::Reader reader;
  std::vector<uintptr_t> pcs;
};

Loaded &loaded() {
  static Loaded l = [] {
    Loaded v;
    int fd = open(bench_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      perror(bench_file.c_str());
      exit(2);
    }
    v.reader = backtrace_test::read_elf(bench_file.c_str(), fd, nullptr, 0,
                                        on_error, nullptr);
    if (v.reader.result != 1 || !v.reader.found_dwarf) {
      fprintf(stderr, "%s: no DWARF data read\n", bench_file.c_str());
      exit(2);
    }
    // A spread of pcs over every unit: starts, middles and ends, plus
    // points every 61 bytes inside each range.
    for (auto *d = static_cast<trace_dwarf_data *>(
             v.reader.state->fileline_lookup_data);
         d != nullptr; d = d->next)
      for (size_t i = 0; i < d->unit_range_count; ++i)
        for (uintptr_t pc = d->unit_ranges[i].low; pc < d->unit_ranges[i].high;
             pc += 61)
          v.pcs.push_back(pc);
    return v;
  }();
  return l;
}

// Every unit's line table and functions are read on its first lookup; this
// measures the first pass, which pays for that reading.
void BM_FirstLookups(benchmark::State &st) {
  for (auto _ : st) {
    st.PauseTiming();
    // A fresh reading each round, so the lazy tables start unread.
    int fd = open(bench_file.c_str(), O_RDONLY | O_CLOEXEC);
    backtrace_test::Reader r = backtrace_test::read_elf(
        bench_file.c_str(), fd, nullptr, 0, on_error, nullptr);
    std::vector<uintptr_t> pcs = backtrace_test::sample_pcs(r.state, 1u << 30);
    st.ResumeTiming();
    long sum = 0;
    for (uintptr_t pc : pcs)
      r.state->fileline_lookup(r.state, pc, on_frame, on_error, &sum);
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.items_processed() + static_cast<int64_t>(pcs.size()));
  }
}

// Lookups once every table is read: the steady state.
void BM_WarmLookups(benchmark::State &st) {
  Loaded &l = loaded();
  long sum = 0;
  for (uintptr_t pc : l.pcs)
    l.reader.state->fileline_lookup(l.reader.state, pc, on_frame, on_error, &sum);
  size_t i = 0;
  for (auto _ : st) {
    uintptr_t pc = l.pcs[i];
    if (++i == l.pcs.size())
      i = 0;
    l.reader.state->fileline_lookup(l.reader.state, pc, on_frame, on_error, &sum);
  }
  benchmark::DoNotOptimize(sum);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
  st.counters["pcs"] = static_cast<double>(l.pcs.size());
}

BENCHMARK(BM_FirstLookups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmLookups);

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && argv[1][0] != '-') {
    bench_file = argv[1];
    --argc;
    ++argv;
    argv[0] = argv[-1];
  } else if (const char *f = getenv("BACKTRACE_BENCH_FILE")) {
    bench_file = f;
  } else {
    fprintf(stderr, "usage: backtrace_bench FILE [benchmark options]\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
