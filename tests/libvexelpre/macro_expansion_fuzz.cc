// Fuzz target over macro definitions and their expansion: the input is a
// source file whose #define lines and text are preprocessed to the end,
// every token pulled through the expander.
#include "libvexelpre/cpp-engine.h"
#include "fuzz_support.h"
#include "libvexelpre/macro-internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096)
    return 0;
  unsigned char *text = fuzz_source_text(data, size);

  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  cpp_engine_get_callbacks(engine)->diagnostic_hook = fuzz_quiet_diagnostic;
  cpp_engine_get_callbacks(engine)->source_date_epoch_hook =
      [](cpp_engine *) -> int64_t { return 0; };
  cpp_apply_post_options(engine);
  // Exponential inputs stop early.
  cpp_macro_state(engine)->expansion_limit = (size_t)4 << 20;
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_start_line(&set, 1, 80);
  push_input_buffer(engine, text, size, false);
  // A bound on the tokens handed out keeps exponential inputs quick.
  for (unsigned long n = 0; n < 200000; n++)
    if (cpp_next_token(engine)->kind == CPP_EOF)
      break;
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
