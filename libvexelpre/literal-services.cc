// Substring locations through the preprocessor's string interpretation.
#include "libvexelpre/literal-services.h"

#include "libvexelpre/cpp-literals.h"

// Connects string-literal diagnostics to the preprocessor by forwarding queries to the engine it
// was built with. The engine's option gives the macro-tracking level. For character positions,
// literal_ranges rebuilds the pieces as the engine's string and location-reader types, has the
// engine interpret them, and passes back either its error text or the resulting ranges.
int engine_string_literal_services::track_macro_expansion() const {
  return cpp_engine_get_options(engine_)->track_macro_expansion;
}

const char *engine_string_literal_services::literal_ranges(
    const string_literal_piece *pieces, int count, int token_kind,
    std::vector<string_char_range> *ranges) const {
  line_map_set *set = cpp_engine_get_line_map_set(engine_);
  std::vector<cpp_counted_string> texts;
  std::vector<literal_location_reader> readers;
  // Entry i of both arrays must describe the same piece. The strings only borrow the caller's
  // bytes.
  for (int i = 0; i < count; ++i) {
    texts.push_back({(unsigned)pieces[i].length,
                     reinterpret_cast<const unsigned char *>(pieces[i].text)});
    readers.emplace_back(pieces[i].start, set);
  }
  substring_range_list list;
  if (const char *error =
          cpp_string_literal_ranges(engine_, texts.data(), readers.data(),
                                    (size_t)count, &list, token_kind))
    return error;
  for (int i = 0; i < list.count(); ++i)
    ranges->push_back({list.range(i).start, list.range(i).finish});
  return nullptr;
}
