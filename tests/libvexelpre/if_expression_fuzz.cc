// Fuzz target over #if expressions: the input, with its line ends turned
// into blanks, is the expression of one #if line evaluated in a precision
// chosen by the first byte.
#include "libvexelpre/cpp-engine.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static const unsigned precisions[] = {8, 16, 32, 64, 127, 128};
  unsigned precision = precisions[data[0] % 6];
  data++;
  size--;

  static const char head[] = "#if ";
  static const char tail[] = "\nyes\n#elif ";
  static const char end[] = "\n#endif\n";
  size_t len = sizeof head - 1 + 2 * size + sizeof tail - 1 + sizeof end - 1;
  unsigned char *text = static_cast<unsigned char *>(calloc(len + 17, 1));
  size_t n = 0;
  memcpy(text, head, sizeof head - 1);
  n += sizeof head - 1;
  for (int pass = 0; pass < 2; pass++) {
    for (size_t i = 0; i < size; i++)
      text[n++] = data[i] == '\n' || data[i] == '\r' ? ' ' : data[i];
    if (pass == 0) {
      memcpy(text + n, tail, sizeof tail - 1);
      n += sizeof tail - 1;
    }
  }
  memcpy(text + n, end, sizeof end - 1);
  n += sizeof end - 1;
  text[n] = '\n';

  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  cpp_engine_get_options(engine)->precision = precision;
  cpp_engine_get_options(engine)->warn_num_sign_change = 1;
  cpp_engine_get_callbacks(engine)->diagnostic_hook = fuzz_quiet_diagnostic;
  cpp_apply_post_options(engine);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_start_line(&set, 1, 80);
  push_input_buffer(engine, text, n, false);
  while (_cpp_lex_token(engine)->kind != CPP_EOF) {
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
