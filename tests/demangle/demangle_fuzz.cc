// Fuzz target over the demangler's entry points.  The first byte picks the
// option set; the rest, cut at the first NUL, is the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/demangle.h"

namespace {

void discard(const char *, size_t, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const int option_sets[] = {0x1, 0x0, 0x11, 0x400B, 0x25, 0x40001, 0x49, 0x61};
  int options = option_sets[data[0] % (sizeof option_sets / sizeof option_sets[0])];
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
  name = name.c_str();
  std::free(demangle_to_string(name.c_str(), options));
  demangle_with_callback(name.c_str(), options, discard, nullptr);
  ctor_kind_of(name.c_str());
  dtor_kind_of(name.c_str());
  return 0;
}
