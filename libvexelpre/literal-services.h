// The preprocessor's side of substring locations: its macro-tracking level
// and the source span of each character of a literal, for diagnostics that
// point inside a string.
#pragma once

#include "libvexelpre/cpp-engine.h"
#include "vexel/substring-locations.h"

class engine_string_literal_services : public string_literal_services {
 public:
  explicit engine_string_literal_services(cpp_engine *engine)
      : engine_(engine) {}
  int track_macro_expansion() const override;
  // Null with one range per byte of the interpreted literal (its
  // terminator last), or the reason there are none.
  const char *
  literal_ranges(const string_literal_piece *pieces, int count, int token_kind,
                 std::vector<string_char_range> *ranges) const override;

 private:
  cpp_engine *engine_;
};
