// Allocation entries of the collector-less memory manager.
#pragma once

#include <cstddef>

// Declares the calls that allocate, resize and release managed blocks; hash_table takes its
// collector-owned entry arrays from here and releases them explicitly.
void *ggc_internal_alloc(size_t size, void (*finalizer)(void *), size_t n,
                         size_t s);
void *ggc_internal_cleared_alloc(size_t size, void (*finalizer)(void *),
                                 size_t n, size_t s);
void *ggc_resize_block(void *block, size_t size);
void ggc_release_block(void *block);
void ggc_collect();
void ggc_print_statistics();
