// Fuzz target of the symbolizer's inflate: the first 3 bytes of the input
// give the expected output size (below 1 MiB), the rest is the zlib stream.
// Whatever the stream, inflate must only ever write inside the output and
// end; the Adler-32 check runs on what it produced.
#include "support/backtrace-internal.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  size_t out_len = (size_t{data[0]} | size_t{data[1]} << 8 |
                    size_t{static_cast<uint8_t>(data[2] & 0x0f)} << 16);
  std::vector<unsigned char> work(TRACE_ZLIB_COMPRESSED_WORK_SIZE);
  std::vector<unsigned char> out(out_len);
  const unsigned char *in = data + 3;
  size_t in_len = size - 3;
  if (trace_zlib_inflate(in, in_len, work.data(), out.data(), out_len) &&
      in_len >= 4)
    trace_adler32_check(in + in_len - 4, out.data(), out_len);
  return 0;
}
