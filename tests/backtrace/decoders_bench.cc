// Benchmark: throughput of the symbolizer's three decoders (inflate, xz,
// Zstandard) in bytes of output per second, over a file compressed at start
// by the system's compressors.  Not a test.
//
//   backtrace_decoders_bench FILE [benchmark options]
// FILE defaults to $BACKTRACE_BENCH_FILE; a debug-information-rich binary
// (such as the project's vexel) is a fair sample.
#include "support/backtrace-internal.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Must be set before the benchmarks run, since streams() reads it on first use.
std::string bench_file;

struct Streams {
  std::vector<unsigned char> raw, zlib, xz, zstd;
};

std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// Compression happens once, in the initializer of the static, when the first benchmark asks for
// it; later calls, including Google Benchmark's repeated ones, return the same data.
const Streams &streams() {
  static Streams s = [] {
    char dir[] = "/tmp/decoders-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      perror("mkdtemp");
      exit(2);
    }
    std::string d = dir;
    // Python writes z and xz into the directory passed as its second argument, and && starts zstd
    // only if that worked, so one exit status covers all three files. The Python code keeps its
    // newlines because it stands in single quotes for the shell.
    std::string cmd =
        "python3 -c 'import lzma, sys, zlib\n"
        "data = open(sys.argv[1], \"rb\").read()\n"
        "open(sys.argv[2] + \"/z\", \"wb\").write(zlib.compress(data, 6))\n"
        "open(sys.argv[2] + \"/xz\", \"wb\").write(lzma.compress(data, "
        "check=lzma.CHECK_CRC32))' \"" + bench_file + "\" " + d +
        " && zstd -q -f -3 -o " + d + "/zst \"" + bench_file + "\"";
    if (system(cmd.c_str()) != 0) {
      fprintf(stderr, "compressing %s failed\n", bench_file.c_str());
      exit(2);
    }
    Streams v;
    // Everything is in memory before the directory is removed, so no file is read inside a timed
    // loop.
    v.raw = slurp(bench_file);
    v.zlib = slurp(d + "/z");
    v.xz = slurp(d + "/xz");
    v.zstd = slurp(d + "/zst");
    system(("rm -rf " + d).c_str());
    return v;
  }();
  return s;
}

void on_error(void *, const char *msg, int errnum) {
  fprintf(stderr, "error %d %s\n", errnum, msg);
}

void BM_Inflate(benchmark::State &st) {
  const Streams &s = streams();
  std::vector<unsigned char> work(TRACE_ZLIB_COMPRESSED_WORK_SIZE);
  std::vector<unsigned char> out(s.raw.size());
  for (auto _ : st)
    if (!trace_zlib_inflate(s.zlib.data(), s.zlib.size(), work.data(),
                            out.data(), out.size()))
      st.SkipWithError("inflate failed");
  // Throughput is measured in decoded bytes, so the three decoders compare on equal terms whatever
  // their compressed sizes.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out.size()));
}

void BM_Xz(benchmark::State &st) {
  const Streams &s = streams();
  trace_state *state = trace_state_create(nullptr, 0, on_error, nullptr);
  for (auto _ : st) {
    unsigned char *out;
    size_t len;
    if (!trace_xz_decompress(state, s.xz.data(), s.xz.size(), on_error,
                             nullptr, &out, &len)) {
      // Leaving the loop here matters: the failed call may not have set out and len, and
      // trace_free below would use them.
      st.SkipWithError("xz failed");
      break;
    }
    // The decoder allocates its output anew each round, so it goes back here; that time is counted
    // too, which the other two benchmarks do not have.
    trace_free(state, out, len, on_error, nullptr);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.raw.size()));
}

void BM_Zstd(benchmark::State &st) {
  const Streams &s = streams();
  std::vector<unsigned char> work(TRACE_ZSTD_WORK_SIZE);
  std::vector<unsigned char> out(s.raw.size());
  for (auto _ : st)
    if (!trace_zstd_decompress(s.zstd.data(), s.zstd.size(), work.data(),
                               out.data(), out.size()))
      st.SkipWithError("zstd failed (a frame without the single-segment "
                       "shape is refused)");
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out.size()));
}

BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zstd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Takes the options it knows out of argv, so it has to come first: with "--benchmark_filter=Xz
  // FILE" argv[1] is FILE afterwards.
  benchmark::Initialize(&argc, argv);
  if (argc > 1)
    bench_file = argv[1];
  else if (const char *e = getenv("BACKTRACE_BENCH_FILE"))
    bench_file = e;
  if (bench_file.empty()) {
    fprintf(stderr, "usage: backtrace_decoders_bench FILE\n");
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
