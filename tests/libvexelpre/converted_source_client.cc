// Test client: reads a file through the converting reader and writes its
// text, or "unreadable", on standard output.
//   converted_source_client PATH [CHARSET]      ("" reads standard input)
#include "libvexelpre/charset-convert.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3)
    return 2;
  converted_source src = cpp_read_converted_source(argv[1], argc == 3 ? argv[2] : nullptr);
  if (!src.data) {
    fputs("unreadable", stdout);
    return 1;
  }
  fwrite(src.data, 1, src.len, stdout);
  free(src.to_free);
  return 0;
}
