// Fuzz target: UTF-8 decoding and encoding, validity, display columns and
// the UTF-8/UTF-16 converters must agree with each other on any bytes.
#include "libvexelpre/charset-convert.h"
#include "libvexelpre/charset.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition) {
  if (!condition)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  bool valid = cpp_is_valid_utf8(text, size);

  // Every decoded character encodes back to the same bytes.
  const unsigned char *p = data;
  size_t left = size;
  bool all_decoded = true;
  while (left) {
    const unsigned char *start = p;
    cppchar_t c;
    if (utf8_decode_one(&p, &left, &c) != 0) {
      check(p == start);
      all_decoded = false;
      ++p;
      --left;
      continue;
    }
    if (c > 0x10FFFF)
      all_decoded = false;
    unsigned char out[6];
    unsigned char *o = out;
    size_t room = sizeof out;
    check(utf8_encode_one(c, &o, &room) == 0);
    check((size_t)(o - out) == (size_t)(p - start));
    check(memcmp(out, start, o - out) == 0);
  }
  check(valid == all_decoded);

  // The cursor consumes the line exactly; the conversions agree with it.
  display_column_policy policy(8);
  int length = size > 4096 ? 4096 : (int)size;
  cpp_display_width_computation dw(text, length, policy);
  int steps = 0;
  while (!dw.done()) {
    int before = dw.display_cols_processed();
    int width = dw.advance_codepoint();
    check(width >= 0 && width <= 8);
    check(dw.display_cols_processed() == before + width);
    ++steps;
  }
  check(dw.bytes_processed() == length && dw.bytes_left() == 0);
  check(steps <= length);
  int total = dw.display_cols_processed();
  check(cpp_byte_to_display_column(text, length, length, policy) == total);
  // Zero-width characters at the end lie beyond the last column.
  check(cpp_display_to_byte_column(text, length, total, policy) <= length);

  // Valid UTF-8 survives a round trip through UTF-16.
  if (valid) {
    charset_converter to16 = charset_converter_init(nullptr, "UTF-16BE", "UTF-8");
    charset_converter back = charset_converter_init(nullptr, "UTF-8", "UTF-16BE");
    conversion_buffer mid = {nullptr, 0, 0}, end = {nullptr, 0, 0};
    check(to16.func(to16.cd, data, size, &mid));
    check(back.func(back.cd, mid.text, mid.len, &end));
    check(end.len == size && (size == 0 || memcmp(end.text, data, size) == 0));
    free(mid.text);
    free(end.text);
  }
  return 0;
}
