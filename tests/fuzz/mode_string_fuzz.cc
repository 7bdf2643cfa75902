// Fuzz target: symbolic and octal mode strings, compiled and applied to
// file and directory modes.
#include "mode-change.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos)
    return 0;
  mode_change *changes = compile_mode_change(text.c_str());
  if (!changes)
    return 0;
  for (mode_t old_mode : {0000, 0644, 0755, 07777})
    for (bool directory : {false, true}) {
      mode_t bits = 0;
      apply_mode_change(old_mode, directory, 022, changes, &bits);
    }
  free(changes);
  return 0;
}
