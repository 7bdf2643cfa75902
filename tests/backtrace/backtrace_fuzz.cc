// Fuzz target over the symbolizer's ELF and DWARF readers: the input is
// read as a whole ELF file from memory, and pcs across every unit it
// describes are looked up.
//
// A symbolizer state is never freed, and all its memory (heap pages and
// file views) comes from mmap.  So that a long fuzzing run does not grow
// without end, this target is linked with mmap and munmap wrapped: it
// notes every mapping made while one input runs and unmaps what is left of
// them afterwards, when nothing refers to that state any more.
#include "read_all.h"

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

void on_error(void *, const char *, int) {}
int on_frame(void *, uintptr_t, const char *, int, const char *) { return 0; }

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<Mapping> mappings;
  live = &mappings;
  unsigned char *copy = backtrace_test::lasting_copy(data, size);
  if (copy != nullptr) {
    backtrace_test::Reader r =
        backtrace_test::read_elf("", -1, copy, size, on_error, nullptr);
    if (r.result == 1)
      for (uintptr_t pc : backtrace_test::sample_pcs(r.state, 300))
        r.state->fileline_lookup(r.state, pc, on_frame, on_error, nullptr);
  }
  live = nullptr;
  for (const Mapping &m : mappings)
    __real_munmap(reinterpret_cast<void *>(m.start), m.end - m.start);
  return 0;
}
