// What the preprocessor's fuzz targets share: a diagnostic hook that drops
// every message, and the input laid out as the file reader leaves a file.
#pragma once

#include "libvexelpre/cpp-engine.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline bool fuzz_quiet_diagnostic(cpp_engine *, int, int, annotated_location *,
                                  const char *, va_list *) {
  return true;
}

// SIZE bytes of DATA followed by the reader's sentinel (a carriage return
// after a final one, else a newline) and zero padding; free() it.
inline unsigned char *fuzz_source_text(const uint8_t *data, size_t size) {
  unsigned char *text = static_cast<unsigned char *>(calloc(size + 17, 1));
  if (size)
    memcpy(text, data, size);
  text[size] = size && data[size - 1] == '\r' ? '\r' : '\n';
  return text;
}
