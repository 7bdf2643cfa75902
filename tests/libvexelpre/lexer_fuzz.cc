// Fuzz target over the lexer: the first byte picks the language, the
// second the warning options; the rest is a source file lexed to its end.
#include "libvexelpre/cpp-engine.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  int lang = data[0] % CLK_COUNT;
  uint8_t bits = data[1];
  data += 2;
  size -= 2;

  unsigned char *text = fuzz_source_text(data, size);

  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(lang, nullptr, &set);
  cpp_engine_options *o = cpp_engine_get_options(engine);
  o->trigraphs = bits & 1;
  o->cpp_warn_bidirectional = (bits >> 1) & 7;
  o->cpp_warn_invalid_utf8 = (bits >> 4) & 1;
  o->discard_comments = !((bits >> 5) & 1);
  o->cpp_warn_implicit_fallthrough = (bits >> 6) & 3 ? ((bits >> 6) & 3) + 1 : 0;
  o->warn_comments = 1;
  o->cpp_pedantic = (bits >> 7) & 1;
  cpp_engine_get_callbacks(engine)->diagnostic_hook = fuzz_quiet_diagnostic;
  cpp_apply_post_options(engine);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_start_line(&set, 1, 80);
  push_input_buffer(engine, text, size, false);
  for (int i = 0; i < 1000000; i++) {
    const preprocessing_token *t = _cpp_lex_token(engine);
    if (t->kind == CPP_EOF)
      break;
    if (token_spelling_category(t->kind) != 3)
      (void)token_text(engine, t);
  }
  cpp_destroy_engine(engine);
  free(set.info_ordinary.maps);
  // Each macro map's location array belongs to the client too.
  for (unsigned i = 0; i < set.info_macro.used; i++)
    free(set.info_macro.maps[i].macro_locations);
  free(set.info_macro.maps);
  free(set.location_adhoc_data_map.data);
  free(text);
  return 0;
}
