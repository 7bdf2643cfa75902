// Out-of-line part of the obstacks: initialisation, moving a growing object
// into a new chunk, releasing back to an object, and measuring.
#include "support/obstack.h"

#include <cstdio>
#include <cstdlib>

// Reached through chunk_unavailable both when the allocator returns null and when a size
// computation overflows. It is one global, so a replacement serves every obstack.
void (*obstack_exhausted_hook)() = obstack_report_exhausted;

namespace {

const size_t default_chunk_size = 4072;
const size_t default_alignment = 8;

char *chunk_contents(obstack_chunk *chunk) {
  return reinterpret_cast<char *>(chunk) + sizeof(obstack_chunk);
}

// Needs a power of two as alignment, so that align_mask is all ones below it: with mask 7, 0x1009
// becomes 0x1010 and 0x1008 stays.
char *align_up(const obstack *ob, char *p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  v = (v + ob->align_mask) & ~static_cast<uintptr_t>(ob->align_mask);
  return reinterpret_cast<char *>(v);
}

// with_chunk_arg tells which member the init function filled, so both are set before begin asks
// for the first chunk.
obstack_chunk *get_chunk(obstack *ob, size_t size) {
  void *block = ob->with_chunk_arg ? ob->get_chunk.with_arg(ob->chunk_arg, size)
                                   : ob->get_chunk.plain(size);
  return static_cast<obstack_chunk *>(block);
}

void put_chunk(obstack *ob, obstack_chunk *chunk) {
  if (ob->with_chunk_arg)
    ob->put_chunk.with_arg(ob->chunk_arg, chunk);
  else
    ob->put_chunk.plain(chunk);
}

[[noreturn]] void chunk_unavailable() {
  obstack_exhausted_hook();
  // The hook must not return; should it do so anyway, the obstack has no
  // usable chunk, so going on would corrupt memory.
  abort();
}

// The chunk size includes the header and any alignment gap, so the first object has less room than
// that. Failure is not reported by the return value; it ends in chunk_unavailable.
int begin(obstack *ob, size_t chunk_size, size_t alignment) {
  ob->align_mask = (alignment ? alignment : default_alignment) - 1;
  ob->chunk_request = chunk_size ? chunk_size : default_chunk_size;
  obstack_chunk *chunk = get_chunk(ob, ob->chunk_request);
  if (!chunk)
    chunk_unavailable();
  ob->current_chunk = chunk;
  ob->object_start = ob->object_end = align_up(ob, chunk_contents(chunk));
  chunk->chunk_end = reinterpret_cast<char *>(chunk) + ob->chunk_request;
  ob->current_chunk_end = chunk->chunk_end;
  chunk->older_chunk = nullptr;
  ob->empty_object_seen = 0;
  ob->chunk_failure = 0;
  return 1;
}

}  // namespace

int obstack_init_sized(obstack *ob, size_t chunk_size, size_t alignment,
                       obstack_chunk_alloc_fn chunk_alloc,
                       obstack_chunk_free_fn chunk_free) {
  ob->get_chunk.plain = chunk_alloc;
  ob->put_chunk.plain = chunk_free;
  ob->chunk_arg = nullptr;
  ob->with_chunk_arg = 0;
  return begin(ob, chunk_size, alignment);
}

int obstack_init_with_arg(obstack *ob, size_t chunk_size, size_t alignment,
                          obstack_chunk_alloc_arg_fn chunk_alloc,
                          obstack_chunk_free_arg_fn chunk_free, void *arg) {
  ob->get_chunk.with_arg = chunk_alloc;
  ob->put_chunk.with_arg = chunk_free;
  ob->chunk_arg = arg;
  ob->with_chunk_arg = 1;
  return begin(ob, chunk_size, alignment);
}

void obstack_move_to_new_chunk(obstack *ob, size_t length) {
  obstack_chunk *old_chunk = ob->current_chunk;
  size_t obj_size = obstack_object_size(ob);
  size_t sum1 = obj_size + length;
  size_t sum2 = sum1 + ob->align_mask;
  if (sum1 < length || sum2 < sum1)
    chunk_unavailable();
  // The spare eighth and the 100 bytes leave room for the header and further growth: an 800-byte
  // object growing by 200 with mask 7 asks for 1007 + 100 + 100 = 1207 bytes, before the minimum
  // of chunk_request applies.
  size_t new_size = sum2 + obj_size / 8 + 100;
  if (new_size < sum2)
    chunk_unavailable();
  if (new_size < ob->chunk_request)
    new_size = ob->chunk_request;

  obstack_chunk *chunk = get_chunk(ob, new_size);
  if (!chunk)
    chunk_unavailable();
  chunk->older_chunk = old_chunk;
  ob->current_chunk = chunk;
  chunk->chunk_end = reinterpret_cast<char *>(chunk) + new_size;
  ob->current_chunk_end = chunk->chunk_end;

  char *base = align_up(ob, chunk_contents(chunk));
  if (obj_size)
    memcpy(base, ob->object_start, obj_size);

  // The old chunk held nothing but the moved object: give it back now.
  if (!ob->empty_object_seen &&
      ob->object_start == align_up(ob, chunk_contents(old_chunk))) {
    // An empty object at the chunk's start would share its address with the moved one and may
    // still be referenced, which is why empty_object_seen blocks this release.
    chunk->older_chunk = old_chunk->older_chunk;
    put_chunk(ob, old_chunk);
  }
  ob->object_start = base;
  ob->object_end = base + obj_size;
  ob->empty_object_seen = 0;
}

// Drops newer chunks until one contains ADDRESS, then resumes allocation there. Null lies in no
// chunk, so every chunk is released and the obstack must be initialised again before use; any
// other foreign address ends in abort.
void obstack_release_to(obstack *ob, void *address) {
  char *a = static_cast<char *>(address);
  obstack_chunk *chunk = ob->current_chunk;
  // The end is inclusive because an empty object can sit right at chunk_end.
  while (chunk && !(reinterpret_cast<char *>(chunk) < a && a <= chunk->chunk_end)) {
    obstack_chunk *older = chunk->older_chunk;
    put_chunk(ob, chunk);
    // The flag was cleared when the newer chunk was started, so whether the older one holds an
    // empty object is no longer known; assume it does.
    ob->empty_object_seen = 1;
    chunk = older;
  }
  if (chunk) {
    ob->object_start = ob->object_end = a;
    ob->current_chunk_end = chunk->chunk_end;
    ob->current_chunk = chunk;
  } else if (a) {
    abort();
  }
}

int obstack_owns_address(const obstack *ob, const void *address) {
  const char *a = static_cast<const char *>(address);
  for (obstack_chunk *chunk = ob->current_chunk; chunk; chunk = chunk->older_chunk)
    if (reinterpret_cast<const char *>(chunk) < a && a <= chunk->chunk_end)
      return 1;
  return 0;
}

// Counts whole chunks, headers and unused tails included: a fresh obstack of default size reports
// 4072.
size_t obstack_total_chunk_bytes(const obstack *ob) {
  size_t total = 0;
  for (obstack_chunk *chunk = ob->current_chunk; chunk; chunk = chunk->older_chunk)
    total += static_cast<size_t>(chunk->chunk_end - reinterpret_cast<char *>(chunk));
  return total;
}

void obstack_report_exhausted() {
  fprintf(stderr, "%s\n", "memory exhausted");
  exit(1);
}
