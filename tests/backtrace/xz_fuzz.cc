// Fuzz target of the symbolizer's xz decoder: the input is the stream of a
// mini debug information section.  Each input gets a fresh symbolizer
// state; its heap pages come from mmap, so this target is linked with mmap
// and munmap wrapped and unmaps whatever one input mapped once it is done
// (a state is never freed otherwise).
#include "support/backtrace-internal.h"

#include <sys/mman.h>
#include <vector>

extern "C" void *__real_mmap(void *addr, size_t len, int prot, int flags,
                             int fd, off_t offset);
extern "C" int __real_munmap(void *addr, size_t len);

namespace {

struct Mapping {
  void *start;
  size_t len;
};
std::vector<Mapping> *live;  // while an input runs

void on_error(void *, const char *, int) {}

}  // namespace

extern "C" void *__wrap_mmap(void *addr, size_t len, int prot, int flags,
                             int fd, off_t offset) {
  // Streams may claim any size; the fuzzer's memory is not the subject.
  if (len > (size_t{1} << 28))
    return MAP_FAILED;
  void *p = __real_mmap(addr, len, prot, flags, fd, offset);
  if (live != nullptr && p != MAP_FAILED)
    live->push_back({p, len});
  return p;
}

extern "C" int __wrap_munmap(void *addr, size_t len) {
  if (live != nullptr)
    for (Mapping &m : *live)
      if (m.start == addr && m.len == len)
        m.len = 0;  // given back by its owner
  return __real_munmap(addr, len);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<Mapping> mappings;
  live = &mappings;
  {
    trace_state state{};
    unsigned char *out = nullptr;
    size_t out_len = 0;
    if (trace_xz_decompress(&state, data, size, on_error, nullptr, &out,
                            &out_len) &&
        out != nullptr) {
      volatile unsigned char sink = 0;
      for (size_t i = 0; i < out_len; i += 4096)
        sink = sink ^ out[i];  // every page of the output is there
    }
  }
  live = nullptr;
  for (const Mapping &m : mappings)
    if (m.len != 0)
      __real_munmap(m.start, m.len);
  return 0;
}
