// The test client's text modes: traditional preprocessing (one output line
// per logical line of text, "LINE: TEXT") and directives-only scanning
// (the runs of text handed to the client, then the directives' effects as
// they happen).
#pragma once

#include "libvexelpre/cpp-engine.h"

#include <cstdio>

inline void print_traditional(cpp_engine *engine) {
  while (cpp_read_logical_line_traditional(engine)) {
    size_t length;
    location_t first;
    const unsigned char *text = cpp_traditional_line(engine, &length, &first);
    printf("%d: %.*s\n",
           expand_at_spelling_point(first, LOCATION_ASPECT_CARET).line,
           (int)length, reinterpret_cast<const char *>(text));
  }
}
