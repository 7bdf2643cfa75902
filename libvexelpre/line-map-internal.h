// What the line-map sources share and no client needs.
#pragma once

#include "libvexelpre/line-map.h"
#include "support/hashtab.h"

// The location an ad-hoc location wraps; any other location as it is.
inline location_t strip_adhoc(const line_map_set *set, location_t loc) {
  if (!IS_ADHOC_LOC(loc) || !set)
    return loc;
  const location_adhoc_table &t = set->location_adhoc_data_map;
  unsigned index = loc & ~ADHOC_LOCATION_BIT;
  if (index >= t.curr_loc)
    return loc;
  return t.data[index].locus;
}

hashval_t adhoc_entry_hash(const void *entry);
int adhoc_entry_equal(const void *a, const void *b);
