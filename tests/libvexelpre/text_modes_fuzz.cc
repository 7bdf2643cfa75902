// Fuzz target over traditional preprocessing and directives-only scanning:
// the first byte chooses the mode and a few options, the rest is the source
// file, read to its end.
#include "libvexelpre/cpp-engine.h"
#include "fuzz_support.h"
#include "libvexelpre/macro-internal.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static void ignore_task(cpp_engine *, int, void *, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096)
    return 0;
  unsigned mode = data[0];
  data++;
  size--;
  unsigned char *text = fuzz_source_text(data, size);

  // Bit 0: directives only; bit 1: C++20 with module directives; bit 2:
  // assembler; bit 3: comments kept; bit 4: the built-in macros.
  int lang = (mode & 2) ? CLK_GNUCXX20 : (mode & 4) ? CLK_ASM : CLK_GNUC17;
  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(lang, nullptr, &set);
  cpp_engine_get_callbacks(engine)->diagnostic_hook = fuzz_quiet_diagnostic;
  cpp_engine_get_callbacks(engine)->source_date_epoch_hook =
      [](cpp_engine *) -> int64_t { return 0; };
  cpp_engine_options *o = cpp_engine_get_options(engine);
  if (mode & 1)
    o->directives_only = true;
  else
    o->traditional = 1;
  if (mode & 2)
    o->module_directives = 1;
  if (mode & 8)
    o->discard_comments = o->discard_comments_in_macro_exp = 0;
  cpp_apply_post_options(engine);
  // Exponential inputs stop early.
  cpp_macro_state(engine)->expansion_limit = (size_t)1 << 20;
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_start_line(&set, 1, 80);
  if (mode & 16)
    cpp_register_standard_macros(engine, true);
  push_input_buffer(engine, text, size, false);
  if (mode & 1) {
    cpp_directive_only_process(engine, nullptr, ignore_task);
  } else {
    // A bound on the lines keeps long inputs quick.
    for (unsigned long n = 0; n < 100000; n++)
      if (!cpp_read_logical_line_traditional(engine))
        break;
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
