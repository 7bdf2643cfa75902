// Fuzz target over the symbolizer's ELF and DWARF readers: the input is
// read as a whole ELF file from memory, and pcs across every unit it
// describes are looked up.
// Each input gets a state of its own, whose mappings are given back
// afterwards (mapping_tracker.h).
#include "mapping_tracker.h"
#include "read_all.h"

namespace {

void on_error(void *, const char *, int) {}
int on_frame(void *, uintptr_t, const char *, int, const char *) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  with_mappings_released([&] {
    unsigned char *copy = backtrace_test::lasting_copy(data, size);
    if (copy == nullptr)
      return;
    backtrace_test::Reader r =
        backtrace_test::read_elf("", -1, copy, size, on_error, nullptr);
    if (r.result == 1)
      for (uintptr_t pc : backtrace_test::sample_pcs(r.state, 300))
        r.state->fileline_lookup(r.state, pc, on_frame, on_error, nullptr);
  });
  return 0;
}
