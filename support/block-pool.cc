// Pool of 64 KiB obstack chunks.
#include "support/block-pool.h"

#include "support/must-alloc.h"
#include "support/obstack.h"

#include <cstdlib>

// Released chunks form a last-in, first-out list threaded through their own first words, so
// pooling needs no extra memory. Allocation pops the head, release pushes onto it, and trimming
// cuts the list and frees the tail.
block_pool global_block_pool = {nullptr};

void *block_pool_chunk_alloc(size_t size) {
  if (size == block_pool_block_size && global_block_pool.head) {
    void *block = global_block_pool.head;
    global_block_pool.head = *static_cast<void **>(block);
    return block;
  }
  return must_malloc(size);
}

void block_pool_chunk_free(void *chunk) {
  obstack_chunk *c = static_cast<obstack_chunk *>(chunk);
  // The size is not passed in, so it is worked out from the header before the link overwrites the
  // chunk's first word.
  if (c->chunk_end == static_cast<char *>(chunk) + block_pool_block_size) {
    *static_cast<void **>(chunk) = global_block_pool.head;
    global_block_pool.head = chunk;
    return;
  }
  free(chunk);
}

void block_pool_init(block_pool *pool) { pool->head = nullptr; }

void block_pool_trim_list(block_pool *pool, size_t n) {
  // link addresses either the head or a block's first word, so n = 0 empties the list through the
  // same store.
  void **link = &pool->head;
  while (*link && n > 0) {
    link = static_cast<void **>(*link);
    --n;
  }
  void *rest = *link;
  *link = nullptr;
  while (rest) {
    void *next = *static_cast<void **>(rest);
    free(rest);
    rest = next;
  }
}

void block_pool_trim(size_t n) { block_pool_trim_list(&global_block_pool, n); }
