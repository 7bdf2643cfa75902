// What the line-map and character-set code takes from the diagnostics:
// the end of a failed internal check and the expansion of a location of
// the diagnostics' global set at its spelling point.  Both are defined by
// the diagnostics (vexel/diagnostic.cc).
#pragma once

#include "libvexelpre/line-map.h"

// Reports "in FUNCTION, at FILE:LINE" as an internal error; never returns.
[[noreturn]] void internal_check_failed(const char *file, int line,
                                        const char *function);

// Which point of a location's range is expanded.
enum location_aspect {
  LOCATION_ASPECT_CARET = 0,
  LOCATION_ASPECT_START = 1,
  LOCATION_ASPECT_FINISH = 2
};

// Location 0 gives no file, 1 the "<built-in>" file; line and column are 0
// when nothing maps the location.
expanded_location expand_at_spelling_point(location_t loc, int aspect);

#define LINEMAP_CHECK_FAILED(function) \
  internal_check_failed(__FILE__, __LINE__, function)
