// What the line-map sources share and no client needs.
#pragma once

#include "libvexelpre/line-map.h"
#include "support/hashtab.h"

// The location an ad-hoc location wraps; any other location as it is.
location_t strip_adhoc(const line_map_set *set, location_t loc);

hashval_t adhoc_entry_hash(const void *entry);
int adhoc_entry_equal(const void *a, const void *b);
