// Fuzz target: a byte string drives the line-map builders (files entered
// and left, lines, columns, macro expansions, ranges); every location they
// hand out must expand back to the line and column it was made for.
#include "libvexelpre/line-map.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Replays the input as two-byte operations against one line_map_set and aborts as soon as a
// location fails to map back. The first byte of a pair picks the operation and the second is its
// argument; line, in_file and last_start carry what earlier pairs built, so later ones can refer
// to it. The set's arrays go through tracked_realloc, which records them in blocks for release at
// the end of the run.
std::vector<void *> *blocks;

// A grown block replaces its old entry, so each block is listed once and freed once. A size of
// zero becomes one, which keeps realloc from acting as free.
void *tracked_realloc(void *block, size_t size) {
  void *p = realloc(block, size ? size : 1);
  for (void *&b : *blocks)
    if (b == block && block) {
      b = p;
      return p;
    }
  blocks->push_back(p);
  return p;
}

void check(bool condition) {
  if (!condition)
    abort();
}

// LOC, made for LINE and COLUMN of the current file, expands to them.
void check_location(const line_map_set &set, location_t loc, uint32_t line,
                    unsigned column) {
  if (loc == 0 || loc > LINE_MAP_MAX_LOCATION_WITH_COLS)
    return;  // out of locations, or no columns any more
  const ordinary_line_map *map = linemap_find_ordinary_map(&set, loc);
  check(map != nullptr);
  expanded_location x = linemap_expand_location(&set, map, loc);
  check(x.line == (int)line);
  // When range bits use up all the low bits, the map stores no column and only the line can be
  // compared.
  if (map->column_and_range_bits > map->range_bits)
    check(x.column == (int)column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<void *> owned;
  blocks = &owned;
  {
    line_map_set set = {};
    line_map_set_init(&set, BUILTINS_LOCATION);
    set.linemap_realloc_hook = tracked_realloc;
    static const char *const files[] = {"a.c", "b.h", "c.h", ""};
    uint32_t line = 0;
    bool in_file = false;
    location_t last_start = 0;
    // An odd trailing byte is ignored: five bytes give two operations.
    for (size_t i = 0; i + 1 < size; i += 2) {
      unsigned op = data[i] % 6, arg = data[i + 1];
      location_t before = set.highest_location;
      switch (op) {
      case 0:
        linemap_add_ordinary_map(&set, LC_ENTER, arg & 1, files[arg % 4], 1);
        in_file = true;
        // Zero means no line has been started in this file, which holds back columns and macro
        // maps until operation 2 runs.
        line = 0;
        break;
      case 1:
        // The outermost file is not left, so in_file can stay true.
        if (in_file && set.depth > 1) {
          linemap_add_ordinary_map(&set, LC_LEAVE, 0, nullptr, 0);
          line = 0;
        }
        break;
      case 2:
        if (in_file) {
          uint32_t next = (arg & 0x80) && line > (arg & 0x7F)
                              ? line - (arg & 0x7F)
                              : line + (arg & 0x7F) + 1;
          location_t r = linemap_start_line(&set, next, (arg & 0x0F) * 600);
          line = next;
          last_start = r;
          check_location(set, r, line, 0);
        }
        break;
      case 3:
        if (in_file && line) {
          // Reaches 4335, so arguments from 241 (column 4097) pass the column limit.
          unsigned column = arg * 17;
          // Past 4096 and past what the line holds, the line's start.
          bool too_far = column > LINE_MAP_MAX_COLUMN_NUMBER &&
                         column >= set.max_column_hint;
          location_t r = linemap_column_location(&set, column);
          check_location(set, r, line, too_far ? 0 : column);
        }
        break;
      case 4:
        if (in_file && line) {
          unsigned n = arg % 5 + 1;
          const macro_line_map *m =
              linemap_add_macro_map(&set, nullptr, last_start, n);
          if (m) {
            for (unsigned t = 0; t < n; ++t) {
              // Both locations given are last_start, so resolving the token's spelling must return
              // exactly that.
              location_t v = linemap_note_macro_token(m, t, last_start, last_start);
              check(linemap_resolve_location(&set, v, LRK_SPELLING_LOCATION,
                                             nullptr) == last_start);
              check(linemap_compare_locations(&set, m->start_location, v) >= 0);
            }
          }
        }
        break;
      case 5:
        if (in_file && last_start >= RESERVED_LOCATION_COUNT) {
          location_t finish = last_start + arg;
          location_t r = linemap_combine_location(
              &set, last_start, last_start, finish, nullptr, arg & 3);
          if (r != 0) {
            source_span span = linemap_location_range(&set, r);
            check(span.start == last_start);
            check(linemap_pure_location(&set, r) ==
                  linemap_pure_location(&set, last_start));
          }
        }
        break;
      }
      // Ordinary locations only grow, until they are exhausted.
      check(set.highest_location >= before ||
            set.highest_location == LINE_MAP_MAX_LOCATION - 1 ||
            set.info_ordinary.maps[set.info_ordinary.used - 1].start_location ==
                0);
    }
  }
  for (void *p : owned)
    free(p);
  return 0;
}
