// Cost of classifying identifier characters: calls of
// ucn_valid_in_identifier per second over code points spread across the
// table, and over the letters of one script (the usual case: one small
// part of the table, in cache).  Not a test; run by hand:
//   build/release/tests/libvexelpre/libvexelpre_identifier_chars_bench
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/identifier-chars.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void classify(benchmark::State &state, const std::vector<cppchar_t> &points) {
  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  for (auto _ : state) {
    for (cppchar_t c : points) {
      normalize_state nst = INITIAL_NORMALIZE_STATE;
      benchmark::DoNotOptimize(ucn_valid_in_identifier(engine, c, &nst));
    }
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)points.size());
  cpp_destroy_engine(engine);
  free(set.info_ordinary.maps);
  free(set.info_macro.maps);
  free(set.location_adhoc_data_map.data);
}

void BM_SpreadCodePoints(benchmark::State &state) {
  std::vector<cppchar_t> points;
  for (cppchar_t c = 0xA0; c <= 0x10FFFF; c += 4099)
    points.push_back(c);
  classify(state, points);
}
BENCHMARK(BM_SpreadCodePoints);

void BM_CyrillicLetters(benchmark::State &state) {
  std::vector<cppchar_t> points;
  for (cppchar_t c = 0x410; c <= 0x44F; c++)
    points.push_back(c);
  classify(state, points);
}
BENCHMARK(BM_CyrillicLetters);

}  // namespace

BENCHMARK_MAIN();
