// Fuzz-target helper: with mmap and munmap wrapped at link time
// (-Wl,--wrap=mmap -Wl,--wrap=munmap), notes every mapping made while one
// input runs, so that what is left of them can be unmapped afterwards.
// Symbolizer memory is never given back otherwise (a state lives until the
// process ends, and its heap drops small blocks), which would make a long
// fuzzing run grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

extern "C" void *__real_mmap(void *addr, size_t len, int prot, int flags,
                             int fd, off_t offset);
extern "C" int __real_munmap(void *addr, size_t len);

namespace {

struct Mapping {
  uintptr_t start, end;
};
std::vector<Mapping> *live;  // while an input runs

}  // namespace

extern "C" void *__wrap_mmap(void *addr, size_t len, int prot, int flags,
                             int fd, off_t offset) {
  void *p = __real_mmap(addr, len, prot, flags, fd, offset);
  if (live != nullptr && p != MAP_FAILED) {
    uintptr_t s = reinterpret_cast<uintptr_t>(p);
    live->push_back({s, s + len});
  }
  return p;
}

extern "C" int __wrap_munmap(void *addr, size_t len) {
  int ret = __real_munmap(addr, len);
  if (live != nullptr && ret == 0) {
    // Cut the unmapped range out of the noted mappings.
    uintptr_t s = reinterpret_cast<uintptr_t>(addr), e = s + len;
    std::vector<Mapping> kept;
    for (const Mapping &m : *live) {
      if (m.end <= s || m.start >= e) {
        kept.push_back(m);
        continue;
      }
      if (m.start < s)
        kept.push_back({m.start, s});
      if (m.end > e)
        kept.push_back({e, m.end});
    }
    live->swap(kept);
  }
  return ret;
}

namespace {

// Runs body with every mapping it leaves behind unmapped afterwards.
template <typename Body> void with_mappings_released(Body body) {
  std::vector<Mapping> mappings;
  live = &mappings;
  body();
  live = nullptr;
  for (const Mapping &m : mappings)
    __real_munmap(reinterpret_cast<void *>(m.start), m.end - m.start);
}

}  // namespace
