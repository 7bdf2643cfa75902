// Fuzz target over literal interpretation: the first byte picks the
// language, the second the execution sets and options; the rest is a source
// file whose string and character tokens are interpreted, valued and mapped
// to their source spans.
#include "libvexelpre/cpp-literals.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Lexes the input with a freshly configured engine and sends each character token to the evaluator
// and each string token to both the interpreter and the range reader. The second byte is split
// into bit fields: 0x16 selects IBM1047, UTF-16BE, little-endian bytes and a 16-bit wchar_t.
// Options must be set before cpp_apply_post_options and cpp_init_converters, and a file and line
// must be open in the map before the buffer is pushed and lexed. The kind tests rely on the
// character kinds, and likewise the string kinds, being contiguous in the enumeration. A
// successfully interpreted string is owned by the caller and freed at once; the engine is
// destroyed before the map arrays and the text it was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  int lang = data[0] % CLK_COUNT;
  uint8_t bits = data[1];
  data += 2;
  size -= 2;

  unsigned char *text = fuzz_source_text(data, size);

  static const char *const narrow_sets[] = {"UTF-8", "ISO-8859-1", "IBM1047",
                                            "UTF-16LE"};
  static const char *const wide_sets[] = {nullptr, "UTF-16BE"};
  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(lang, nullptr, &set);
  cpp_engine_options *o = cpp_engine_get_options(engine);
  o->narrow_charset = narrow_sets[bits & 3];
  o->wide_charset = wide_sets[(bits >> 2) & 1];
  o->bytes_big_endian = (bits >> 3) & 1;
  o->wchar_precision = (bits >> 4) & 1 ? 16 : 32;
  o->cpp_pedantic = (bits >> 5) & 1;
  o->cpp_warn_traditional = (bits >> 6) & 1;
  o->unsigned_char = (bits >> 7) & 1;
  cpp_engine_get_callbacks(engine)->diagnostic_hook = fuzz_quiet_diagnostic;
  cpp_apply_post_options(engine);
  cpp_init_converters(engine);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_start_line(&set, 1, 80);
  push_input_buffer(engine, text, size, false);
  for (int i = 0; i < 100000; i++) {
    const preprocessing_token *t = _cpp_lex_token(engine);
    if (t->kind == CPP_EOF)
      break;
    if (t->kind >= CPP_CHAR && t->kind <= CPP_UTF8CHAR) {
      unsigned chars;
      int unsignedp;
      (void)cpp_character_constant_value(engine, t, &chars, &unsignedp);
    } else if (t->kind >= CPP_STRING && t->kind <= CPP_UTF8STRING) {
      cpp_counted_string out = {0, nullptr};
      if (cpp_interpret_string(engine, &t->val.str, 1, &out, t->kind))
        free(const_cast<unsigned char *>(out.text));
      literal_location_reader reader(t->location, &set);
      substring_range_list ranges;
      (void)cpp_string_literal_ranges(engine, &t->val.str, &reader, 1, &ranges,
                                      t->kind);
    }
  }
  cpp_destroy_engine(engine);
  free(set.info_ordinary.maps);
  free(set.info_macro.maps);
  free(set.location_adhoc_data_map.data);
  free(text);
  return 0;
}
