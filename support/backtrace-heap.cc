// The symbolizer's own page heap with its short free list, growable
// vectors on it, file opening and closing, mapped file views, and the
// in-place sort of its tables.
#include "support/backtrace-internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A block on the free list keeps its link and size in its first words.
struct free_block {
  free_block *next;
  size_t size;
};

// At the cap, a newcomer only gets in by displacing the smallest block, so searches under the lock
// stay short.
constexpr size_t kMaxFreeBlocks = 16;
constexpr size_t kUnmapThreshold = 64 * 1024;

size_t page_size() {
  static size_t size;
  if (size == 0) {
    long v = sysconf(_SC_PAGESIZE);
    size = v > 0 ? static_cast<size_t>(v) : 4096;
  }
  return size;
}

// Works only when to is a power of two, because the mask clears the low bits: round_up(13, 8) is
// 20 & ~7 = 16. A sum past SIZE_MAX wraps to a small result.
size_t round_up(size_t n, size_t to) { return (n + to - 1) & ~(to - 1); }

// The heap lock is a try-lock: nobody ever waits for it.
bool take_lock(trace_state *state) {
  // A single-threaded state skips the atomics and always succeeds. Otherwise the exchange
  // returning 0 means this caller now owns the lock; a 1 means someone else does, and the loser
  // must not call release_lock.
  if (!state->threaded)
    return true;
  int old = __atomic_exchange_n(&state->heap_lock, 1, __ATOMIC_SEQ_CST);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  return old == 0;
}

void release_lock(trace_state *state) {
  if (!state->threaded)
    return;
  // The fence orders the list changes before the store, so the next holder sees a complete list.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  __atomic_store_n(&state->heap_lock, 0, __ATOMIC_RELAXED);
}

}  // namespace

// Call with the heap lock held. The link and size are written into the block itself, so p must be
// aligned for free_block and span at least sizeof(free_block) bytes.
void trace_free_list_add(trace_state *state, void *p, size_t size) {
  auto **head = reinterpret_cast<free_block **>(&state->heap_free_list);
  size_t count = 0;
  free_block **smallest = nullptr;
  // Walking the links rather than the blocks lets the smallest one be unlinked later without
  // tracking its predecessor.
  for (free_block **pp = head; *pp != nullptr; pp = &(*pp)->next) {
    ++count;
    if (smallest == nullptr || (*pp)->size < (*smallest)->size)
      smallest = pp;
  }
  if (count >= kMaxFreeBlocks) {
    if ((*smallest)->size >= size)
      return;  // dropped: the list keeps its larger blocks
    *smallest = (*smallest)->next;
  }
  auto *block = static_cast<free_block *>(p);
  block->next = *head;
  block->size = size;
  *head = block;
}

// First fit from the free list, else fresh pages from mmap, which is also the route when the lock
// is busy. No size is recorded for the caller, who must pass it to trace_free. Reused blocks still
// hold old bytes.
void *trace_alloc(trace_state *state, size_t size,
                  trace_error_callback error_callback, void *data) {
  // The cap keeps round_up from wrapping to a tiny size further down.
  if (size > SIZE_MAX / 2) {
    if (error_callback != nullptr)
      error_callback(data, "mmap", ENOMEM);
    return nullptr;
  }
  if (take_lock(state)) {
    auto **head = reinterpret_cast<free_block **>(&state->heap_free_list);
    for (free_block **pp = head; *pp != nullptr; pp = &(*pp)->next) {
      if ((*pp)->size < size)
        continue;
      free_block *block = *pp;
      *pp = block->next;
      size_t want = round_up(size, 8);
      // The first test guards the unsigned subtraction, as a 21-byte block can serve a request for
      // 20 while want is 24. The remainder goes straight to the list because trace_free would try
      // to take the lock already held here and drop it.
      if (block->size > want && block->size - want >= sizeof(free_block))
        trace_free_list_add(state, reinterpret_cast<char *>(block) + want,
                            block->size - want);
      release_lock(state);
      return block;
    }
    release_lock(state);
  }

  size_t pagesize = page_size();
  size_t asksize = round_up(size == 0 ? 1 : size, pagesize);
  void *page = mmap(nullptr, asksize, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    if (error_callback != nullptr)
      error_callback(data, "mmap", errno);
    return nullptr;
  }
  // The unused end of the last page feeds later requests: 100 bytes on a 4096-byte page use 104
  // and leave 3992. The lock is not held here, so trace_free can take it.
  size_t used = round_up(size, 8);
  if (asksize > used)
    trace_free(state, static_cast<char *>(page) + used, asksize - used,
               error_callback, data);
  return page;
}

void trace_free(trace_state *state, void *p, size_t size,
                trace_error_callback error_callback, void *data) {
  size_t pagesize = page_size();
  // munmap works on whole pages, so only large, page-aligned extents go back to the system; if it
  // fails, the block is offered to the list instead.
  if (size >= kUnmapThreshold &&
      (reinterpret_cast<uintptr_t>(p) & (pagesize - 1)) == 0 &&
      (size & (pagesize - 1)) == 0) {
    if (munmap(p, size) == 0)
      return;
  }
  if (!take_lock(state))
    return;  // dropped: it stays mapped and unused
  if (size >= sizeof(free_block))
    trace_free_list_add(state, p, size);
  release_lock(state);
  (void)error_callback;
  (void)data;
}

// Reserves size more bytes at the end and returns their start. Growing can move the data, so
// earlier pointers into the vector become stale. On failure the vector is left unchanged.
void *trace_vector_grow(trace_state *state, size_t size,
                        trace_error_callback error_callback, void *data,
                        trace_vector *vec) {
  if (size > vec->spare) {
    size_t pagesize = page_size();
    size_t need = vec->size + size;
    if (need < vec->size)
      return nullptr;
    size_t alc;
    // An empty vector gets room for 16 such requests. With 4096-byte pages, a need of 3000 doubles
    // to 6000 but is capped at 4096, while 5000 doubles to 10000 and rounds up to 12288.
    if (vec->size == 0)
      alc = 16 * need;
    else if (need < pagesize) {
      alc = 2 * need;
      if (alc > pagesize)
        alc = pagesize;
    } else {
      alc = round_up(2 * need, pagesize);
    }
    void *base = trace_alloc(state, alc, error_callback, data);
    if (base == nullptr)
      return nullptr;
    if (vec->size > 0) {
      memcpy(base, vec->base, vec->size);
      trace_free(state, vec->base, vec->size + vec->spare, error_callback,
                 data);
    } else if (vec->base != nullptr && vec->spare > 0) {
      trace_free(state, vec->base, vec->spare, error_callback, data);
    }
    vec->base = base;
    vec->spare = alc - vec->size;
  }
  void *ret = static_cast<char *>(vec->base) + vec->size;
  vec->size += size;
  vec->spare -= size;
  return ret;
}

// Hands the bytes in use to the caller and leaves the vector empty at the spare bytes behind them,
// so the next run of data can continue in the same allocation.
void *trace_vector_finish(trace_state *, trace_vector *vec) {
  void *ret = vec->base;
  vec->base = static_cast<char *>(vec->base) + vec->size;
  vec->size = 0;
  return ret;
}

int trace_vector_release(trace_state *state, trace_vector *vec,
                         trace_error_callback error_callback, void *data) {
  if (vec->base != nullptr || vec->spare > 0) {
    // A free block must start aligned, so the tail is trimmed first: an end at 0x1003 moves to
    // 0x1008, and of 20 spare bytes 15 are freed. A tail no longer than the gap is left alone.
    uintptr_t end = reinterpret_cast<uintptr_t>(vec->base) + vec->size;
    uintptr_t aligned = round_up(end, 8);
    size_t skip = aligned - end;
    if (vec->spare > skip)
      trace_free(state, reinterpret_cast<void *>(aligned), vec->spare - skip,
                 error_callback, data);
  }
  // The tail no longer belongs to the vector; zero spare makes any later growth allocate anew.
  vec->spare = 0;
  if (vec->size == 0)
    vec->base = nullptr;
  return 1;
}

int trace_open_file(const char *filename, trace_error_callback error_callback,
                    void *data, int *does_not_exist) {
  if (does_not_exist != nullptr)
    *does_not_exist = 0;
  int descriptor = open(filename, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    // A missing or unreadable file is signalled through the flag alone, without the error
    // callback. Callers passing null get the callback for these cases too.
    if (does_not_exist != nullptr && (errno == ENOENT || errno == EACCES)) {
      *does_not_exist = 1;
      return -1;
    }
    error_callback(data, filename, errno);
    return -1;
  }
  // Some systems ignore O_CLOEXEC; the flag matters for the driver's
  // children, so it is set once more.
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  return descriptor;
}

int trace_close_file(int descriptor, trace_error_callback error_callback,
                     void *data) {
  if (close(descriptor) < 0) {
    error_callback(data, "close", errno);
    return 0;
  }
  return 1;
}

int trace_view_map(trace_state *, int descriptor, uint64_t offset,
                   uint64_t size, trace_error_callback error_callback,
                   void *data, trace_view *view) {
  if (size > UINT32_MAX) {
    error_callback(data, "file size too large", 0);
    return 0;
  }
  size_t pagesize = page_size();
  // mmap needs a page-aligned file offset, so the mapping starts earlier and data points inside
  // it. With 4096-byte pages, offset 5000 and size 100 give inpage 904, pageoff 4096 and len 4096.
  uint64_t inpage = offset % pagesize;
  uint64_t pageoff = offset - inpage;
  size_t len = round_up(static_cast<size_t>(inpage + size), pagesize);
  // mmap rejects a zero length, which arises here for an empty view at a page boundary.
  if (len == 0)
    len = pagesize;
  void *map = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, descriptor,
                   static_cast<off_t>(pageoff));
  if (map == MAP_FAILED) {
    error_callback(data, "mmap", errno);
    return 0;
  }
  view->data = static_cast<char *>(map) + inpage;
  view->map_base = map;
  view->map_len = len;
  return 1;
}

void trace_view_release(trace_state *, trace_view *view,
                        trace_error_callback error_callback, void *data) {
  // Unmapping needs the page-aligned base and full length, not the data pointer.
  if (munmap(view->map_base, view->map_len) < 0)
    error_callback(data, "munmap", errno);
}

namespace {

void swap_bytes(char *a, char *b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = a[i];
    a[i] = b[i];
    b[i] = c;
  }
}

}  // namespace

// In-place quicksort; equal elements may change their relative order.
void trace_sort(void *basearg, size_t count, size_t size,
                int (*compare)(const void *, const void *)) {
  char *base = static_cast<char *>(basearg);
  while (count > 1) {
    // The middle element as pivot keeps sorted input from the worst case.
    swap_bytes(base, base + (count / 2) * size, size);
    // Elements 1 to mid compare below the pivot, which waits at index 0. For 5 1 4 2 3 the pivot
    // is 4, the scan leaves 4 1 2 3 5 with mid 3, and the last swap gives 3 1 2 4 5, with 4 in its
    // final place.
    size_t mid = 0;
    for (size_t i = 1; i < count; ++i) {
      if (compare(base, base + i * size) > 0) {
        ++mid;
        if (i != mid)
          swap_bytes(base + mid * size, base + i * size, size);
      }
    }
    if (mid > 0)
      swap_bytes(base, base + mid * size, size);
    // Recursing on the smaller side bounds the depth by log2(count).
    if (2 * mid < count) {
      trace_sort(base, mid, size, compare);
      base += (mid + 1) * size;
      count -= mid + 1;
    } else {
      trace_sort(base + (mid + 1) * size, count - mid - 1, size, compare);
      count = mid;
    }
  }
}
