// Fuzz target of the symbolizer's Zstandard decoder: the first 3 bytes of
// the input give the expected output size (below 1 MiB), the rest is the
// frame.  The decoder must only ever write inside the output and end.
#include "support/backtrace-internal.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  size_t out_len = (size_t{data[0]} | size_t{data[1]} << 8 |
                    size_t{static_cast<uint8_t>(data[2] & 0x0f)} << 16);
  std::vector<unsigned char> work(TRACE_ZSTD_WORK_SIZE);
  std::vector<unsigned char> out(out_len);
  trace_zstd_decompress(data + 3, size - 3, work.data(), out.data(), out_len);
  return 0;
}
