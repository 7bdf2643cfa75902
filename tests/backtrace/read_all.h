// Test helper shared by the probe, the fuzz target and the benchmark: reads
// one ELF file into a fresh symbolizer state (from a descriptor or from
// memory) and looks up pcs across every unit range it found.
#pragma once

#include "support/backtrace-internal.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace backtrace_test {

struct Reader {
  trace_state *state = nullptr;
  int result = 0;
  int found_sym = 0, found_dwarf = 0;
  trace_fileline_lookup fileline = nullptr;
};

// Reads the file (descriptor >= 0) or the bytes (descriptor -1, memory
// holding the whole file, which must outlive the state).
inline Reader read_elf(const char *name, int descriptor,
                       const unsigned char *memory, size_t size,
                       trace_error_callback on_error, void *data) {
  Reader r;
  r.state = trace_state_create(name, 0, on_error, data);
  if (r.state == nullptr)
    return r;
  r.fileline = trace_elf_no_debug_info;
  r.result = trace_elf_add(r.state, name, descriptor, memory, size, 0,
                           on_error, data, &r.fileline, &r.found_sym,
                           &r.found_dwarf, nullptr, 0, 0, nullptr, 0);
  r.state->fileline_lookup = r.fileline;
  r.state->symbol_lookup =
      r.found_sym ? trace_elf_symbol_lookup : trace_elf_no_symbols;
  return r;
}

// A copy of bytes that lives as long as the process, as a state does (its
// names and sections point into the file's bytes).  Mapped memory, like the
// symbolizer's own heap, so that it is no leak of the ordinary allocator.
inline unsigned char *lasting_copy(const void *bytes, size_t size) {
  void *p = mmap(nullptr, size > 0 ? size : 1, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return nullptr;
  if (size > 0)
    memcpy(p, bytes, size);
  return static_cast<unsigned char *>(p);
}

// The pcs worth asking about: the start, middle and last byte of every unit
// range, at most limit of them.
inline std::vector<uintptr_t> sample_pcs(const trace_state *state,
                                         size_t limit) {
  std::vector<uintptr_t> pcs;
  for (auto *d = static_cast<trace_dwarf_data *>(state->fileline_lookup_data);
       d != nullptr; d = d->next) {
    for (size_t i = 0; i < d->unit_range_count && pcs.size() < limit; ++i) {
      const trace_unit_range &ur = d->unit_ranges[i];
      pcs.push_back(ur.low);
      if (ur.high > ur.low) {
        pcs.push_back(ur.low + (ur.high - ur.low) / 2);
        pcs.push_back(ur.high - 1);
      }
    }
  }
  return pcs;
}

}  // namespace backtrace_test
