// Benchmark: throughput of the symbolizer's zlib, Zstandard and xz decoders
// against the size of their output.  Not a test.
//
//   decoder_bench FILE [benchmark options]
// Prefixes of FILE (64 KiB, 512 KiB and the whole file, at most 4 MiB) are
// compressed at start-up by the system's compressors (python3's zlib, zstd,
// xz) into a temporary directory; the decoders then run on them.
#include "support/backtrace-internal.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string dir;
std::vector<std::string> raws;  // by size index

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output is built on the first call for an index and kind and only read back after that.
// Google Benchmark may call a benchmark function several times to settle the iteration count, and
// without the list in made each call would run the compressor again. Index 1 with "zst" gives
// dir/raw1.zst.
std::string compressed(size_t index, const char *kind) {
  std::string raw = dir + "/raw" + std::to_string(index);
  std::string out = raw + "." + kind;
  static std::vector<std::string> made;
  for (const std::string &m : made)
    if (m == out)
      return slurp(out);
  std::string cmd;
  // The input is at most 4 MiB, so the 8 MiB window asked for by wlog=23 (2 to the 23rd bytes) can
  // cover all of it. A kind other than "zlib" and "zst" falls through to xz.
  if (std::string(kind) == "zlib")
    cmd = "python3 -c 'import sys, zlib; open(sys.argv[2], \"wb\").write("
          "zlib.compress(open(sys.argv[1], \"rb\").read(), 6))' " + raw + " " + out;
  else if (std::string(kind) == "zst")
    cmd = "zstd -q -f -3 --zstd=wlog=23 " + raw + " -o " + out;
  else
    cmd = "xz -k -c -6 " + raw + " > " + out;
  if (system(cmd.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", cmd.c_str());
    exit(2);
  }
  made.push_back(out);
  return slurp(out);
}

void on_error(void *, const char *msg, int) { fprintf(stderr, "%s\n", msg); }

void BM_Inflate(benchmark::State &st) {
  size_t i = static_cast<size_t>(st.range(0));
  std::string z = compressed(i, "zlib");
  std::vector<unsigned char> out(raws[i].size());
  std::vector<unsigned char> work(TRACE_ZLIB_WORK_SIZE);
  for (auto _ : st)
    if (!trace_zlib_inflate(reinterpret_cast<const unsigned char *>(z.data()),
                            z.size(), work.data(), out.data(), out.size()))
      st.SkipWithError("inflate failed");
  // Counts output rather than compressed bytes: 10 iterations over the 64 KiB prefix report
  // 655360.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out.size()));
  st.counters["output"] = static_cast<double>(out.size());
}

void BM_Zstd(benchmark::State &st) {
  size_t i = static_cast<size_t>(st.range(0));
  std::string z = compressed(i, "zst");
  std::vector<unsigned char> out(raws[i].size());
  std::vector<unsigned char> work(TRACE_ZLIB_COMPRESSED_WORK_SIZE);
  for (auto _ : st)
    if (!trace_zstd_decompress(reinterpret_cast<const unsigned char *>(z.data()),
                               z.size(), work.data(), out.data(), out.size()))
      st.SkipWithError("zstd failed");
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out.size()));
  st.counters["output"] = static_cast<double>(out.size());
}

void BM_Xz(benchmark::State &st) {
  size_t i = static_cast<size_t>(st.range(0));
  std::string z = compressed(i, "xz");
  static trace_state *state = trace_state_create(nullptr, 0, on_error, nullptr);
  for (auto _ : st) {
    // Unlike the other two decoders, this one allocates its output through state, so a successful
    // round must free it, and that cost is part of the measured time.
    unsigned char *out;
    size_t len;
    if (!trace_xz_decompress(state, reinterpret_cast<const unsigned char *>(z.data()),
                             z.size(), on_error, nullptr, &out, &len))
      st.SkipWithError("xz failed");
    else
      trace_free(state, out, len, on_error, nullptr);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * raws[i].size()));
  st.counters["output"] = static_cast<double>(raws[i].size());
}

// The arguments 0 to 2 index raws, so the range must match the number of prefixes main pushes.
BENCHMARK(BM_Inflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zstd)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xz)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: decoder_bench FILE [benchmark options]\n");
    return 2;
  }
  std::string data = slurp(argv[1]);
  char tmpl[] = "/tmp/decoder-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    return 2;
  dir = tmpl;
  size_t whole = data.size() < (4u << 20) ? data.size() : (4u << 20);
  // substr stops at the end of the data, so a 100 KiB file gives prefixes of 64, 100 and 100 KiB.
  for (size_t size : {size_t{64} << 10, size_t{512} << 10, whole}) {
    raws.push_back(data.substr(0, size));
    // The index is taken after the push, so raws[0] goes to raw0. The temporary stream closes at
    // the end of the statement, which flushes the file before a compressor reads it.
    std::ofstream(dir + "/raw" + std::to_string(raws.size() - 1), std::ios::binary)
        << raws.back();
  }
  // Moves the program name over FILE and steps past the old first slot, so Benchmark sees an
  // ordinary command line without FILE in it.
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::string cleanup = "rm -rf " + dir;
  return system(cleanup.c_str()) == 0 ? 0 : 1;
}
