// Obstacks: arenas of chained chunks on which one object at a time grows at
// the top.  Finished objects stay where they are until the obstack is
// released back to one of them (or to nothing).
//
// The growing operations are inline so that appending a byte costs a compare
// and a store; only running out of room in the current chunk calls out of
// line (obstack_move_to_new_chunk).  An object that is still growing may move
// to a new chunk, so keep no pointer into it until it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Header at the start of every chunk; the contents follow it.
struct obstack_chunk {
  char *chunk_end;             // one past the last byte of the chunk
  obstack_chunk *older_chunk;  // previous chunk, or null
};

typedef void *(*obstack_chunk_alloc_fn)(size_t size);
typedef void (*obstack_chunk_free_fn)(void *block);
typedef void *(*obstack_chunk_alloc_arg_fn)(void *arg, size_t size);
typedef void (*obstack_chunk_free_arg_fn)(void *arg, void *block);

struct obstack {
  size_t chunk_request;          // size asked for each new chunk
  obstack_chunk *current_chunk;  // newest chunk
  char *object_start;            // start of the object being grown
  char *object_end;              // where its next byte goes
  char *current_chunk_end;       // end of the current chunk
  union {
    uintptr_t word;
    void *pointer;
  } scratch_word;                // scratch of the inline operations
  size_t align_mask;             // alignment - 1
  union {
    obstack_chunk_alloc_fn plain;
    obstack_chunk_alloc_arg_fn with_arg;
  } get_chunk;
  union {
    obstack_chunk_free_fn plain;
    obstack_chunk_free_arg_fn with_arg;
  } put_chunk;
  void *chunk_arg;               // first argument of the chunk functions
  unsigned with_chunk_arg : 1;
  // An object of size 0 may have been closed in a chunk that a later move
  // would otherwise free.
  unsigned empty_object_seen : 1;
  unsigned chunk_failure : 1;
};

// Called with no argument when no chunk can be obtained; must not return.
// Initially obstack_report_exhausted.
extern void (*obstack_exhausted_hook)();

// CHUNK_SIZE 0 means 4072, ALIGNMENT 0 means 8 (otherwise a power of two).
// The first chunk is obtained at once.  Both return 1.
int obstack_init_sized(obstack *ob, size_t chunk_size, size_t alignment,
                       obstack_chunk_alloc_fn chunk_alloc,
                       obstack_chunk_free_fn chunk_free);
int obstack_init_with_arg(obstack *ob, size_t chunk_size, size_t alignment,
                          obstack_chunk_alloc_arg_fn chunk_alloc,
                          obstack_chunk_free_arg_fn chunk_free, void *arg);

// Moves the growing object into a new chunk with room for LENGTH more bytes.
void obstack_move_to_new_chunk(obstack *ob, size_t length);

// Frees every object allocated at or after ADDRESS; null frees everything
// (the obstack must then be initialised again before further use).  An
// address that lies in no chunk aborts.
void obstack_release_to(obstack *ob, void *address);

// 1 when ADDRESS lies in one of the chunks (chunk < address <= chunk_end).
int obstack_owns_address(const obstack *ob, const void *address);

// Sum of the sizes of all chunks, headers included.
size_t obstack_total_chunk_bytes(const obstack *ob);

// Prints "memory exhausted" and exits with status 1.
[[noreturn]] void obstack_report_exhausted();

// ---- inline operations ----------------------------------------------------

inline char *obstack_object_start(const obstack *ob) { return ob->object_start; }
inline char *obstack_object_end(const obstack *ob) { return ob->object_end; }
inline size_t obstack_object_size(const obstack *ob) {
  return static_cast<size_t>(ob->object_end - ob->object_start);
}
inline size_t obstack_room_left(const obstack *ob) {
  return static_cast<size_t>(ob->current_chunk_end - ob->object_end);
}

inline void obstack_make_room(obstack *ob, size_t n) {
  if (obstack_room_left(ob) < n)
    obstack_move_to_new_chunk(ob, n);
}

// Appends N bytes of DATA to the growing object.
inline void obstack_append_bytes(obstack *ob, const void *data, size_t n) {
  obstack_make_room(ob, n);
  if (n)
    memcpy(ob->object_end, data, n);
  ob->object_end += n;
}

// Appends N bytes of DATA and a NUL.
inline void obstack_append_text(obstack *ob, const void *data, size_t n) {
  obstack_make_room(ob, n + 1);
  if (n)
    memcpy(ob->object_end, data, n);
  ob->object_end[n] = '\0';
  ob->object_end += n + 1;
}

inline void obstack_append_byte(obstack *ob, int c) {
  if (ob->object_end == ob->current_chunk_end)
    obstack_move_to_new_chunk(ob, 1);
  *ob->object_end++ = static_cast<char>(c);
}

// Makes the growing object N bytes longer without writing them.
inline void obstack_reserve(obstack *ob, size_t n) {
  obstack_make_room(ob, n);
  ob->object_end += n;
}

// Finishes the growing object and returns its start; the next object starts
// at the following aligned address.
inline void *obstack_close_object(obstack *ob) {
  char *result = ob->object_start;
  if (ob->object_end == ob->object_start)
    ob->empty_object_seen = 1;
  uintptr_t end = reinterpret_cast<uintptr_t>(ob->object_end);
  uintptr_t aligned = (end + ob->align_mask) & ~static_cast<uintptr_t>(ob->align_mask);
  uintptr_t limit = reinterpret_cast<uintptr_t>(ob->current_chunk_end);
  ob->scratch_word.word = aligned > limit ? limit : aligned;
  ob->object_end = reinterpret_cast<char *>(ob->scratch_word.word);
  ob->object_start = ob->object_end;
  return result;
}

inline void *obstack_new_object(obstack *ob, size_t n) {
  obstack_reserve(ob, n);
  return obstack_close_object(ob);
}

inline void *obstack_copy_object(obstack *ob, const void *data, size_t n) {
  obstack_append_bytes(ob, data, n);
  return obstack_close_object(ob);
}

inline char *obstack_copy_text(obstack *ob, const void *data, size_t n) {
  obstack_append_text(ob, data, n);
  return static_cast<char *>(obstack_close_object(ob));
}

// Frees everything allocated at or after ADDRESS (null: everything).  The
// common case, an address inside the current chunk, stays inline.
inline void obstack_release(obstack *ob, void *address) {
  char *a = static_cast<char *>(address);
  if (a && reinterpret_cast<char *>(ob->current_chunk) < a &&
      a < ob->current_chunk_end) {
    ob->object_start = ob->object_end = a;
  } else {
    obstack_release_to(ob, address);
  }
}
