// Fuzz targets of the symbolizer's decompressors, one per decoder, chosen
// by DECODER_ZLIB, DECODER_ZSTD or DECODER_XZ.  zlib and Zstandard inputs
// start with the expected output length (4 bytes, little-endian, at most
// 1 MiB); an xz input is the stream alone.
#include "mapping_tracker.h"
#include "support/backtrace-internal.h"

#include <cstring>
#include <vector>

#if defined(DECODER_XZ)
namespace {
void on_error(void *, const char *, int) {}
}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
#if defined(DECODER_XZ)
  // A state of its own per input, its mappings given back afterwards.
  with_mappings_released([&] {
    trace_state *state = trace_state_create(nullptr, 0, on_error, nullptr);
    unsigned char *out = nullptr;
    size_t out_len = 0;
    if (state != nullptr)
      trace_xz_decompress(state, data, size, on_error, nullptr, &out, &out_len);
  });
#else
  if (size < 4)
    return 0;
  uint32_t out_len = uint32_t{data[0]} | (uint32_t{data[1]} << 8) |
                     (uint32_t{data[2]} << 16) | (uint32_t{data[3]} << 24);
  if (out_len > (1u << 20))
    return 0;
  std::vector<unsigned char> out(out_len > 0 ? out_len : 1);
  std::vector<unsigned char> work(TRACE_ZLIB_COMPRESSED_WORK_SIZE);
#if defined(DECODER_ZLIB)
  if (trace_zlib_inflate(data + 4, size - 4, work.data(), out.data(), out_len))
    trace_adler32_check(data + size - 4, out.data(), out_len);
#else
  trace_zstd_decompress(data + 4, size - 4, work.data(), out.data(), out_len);
#endif
#endif
  return 0;
}
