// A pool of released 64 KiB obstack chunks, handed out again so that
// obstacks that are emptied and refilled do not go back to the system
// allocator each time.
#pragma once

#include <cstddef>

// Size of a pooled block.
const size_t block_pool_block_size = 65536;

// Free blocks, each holding the next one in its first word.
struct block_pool {
  void *head;
};

// The process-wide pool behind the chunk functions.
extern block_pool global_block_pool;

// A pooled block when SIZE is exactly 64 KiB and the pool has one, else a
// new block from must_malloc.
void *block_pool_chunk_alloc(size_t size);
// Keeps an obstack chunk that spans exactly 64 KiB (by its header's end
// field) in the pool; any other chunk goes to the system free.  Serves
// obstack chunks only.
void block_pool_chunk_free(void *chunk);

void block_pool_init(block_pool *pool);
// Keeps the first N blocks of POOL and frees the others.
void block_pool_trim_list(block_pool *pool, size_t n);
void block_pool_trim(size_t n);
