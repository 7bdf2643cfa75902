// Allocation entries of the collector-less memory manager: plain
#include "vexel/ggc.h"
// must-succeed allocations that the containers and the diagnostics use.
#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <cstdlib>

void *ggc_internal_alloc(size_t size, void (*finalizer)(void *), size_t,
                         size_t) {
  if (finalizer)
    internal_check_failed("vexel/ggc-none", 47, "ggc_internal_alloc");
  return must_malloc(size);
}

void *ggc_internal_cleared_alloc(size_t size, void (*finalizer)(void *),
                                 size_t, size_t) {
  if (finalizer)
    internal_check_failed("vexel/ggc-none", 55, "ggc_internal_cleared_alloc");
  return must_calloc(size, 1);
}

void *ggc_resize_block(void *block, size_t size) {
  return must_realloc(block, size);
}

void ggc_release_block(void *block) { free(block); }

// The collector has nothing to collect or to report.
void ggc_collect() {}
void ggc_print_statistics() {}
