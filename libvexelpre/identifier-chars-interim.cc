// Stand-in for the identifier-character tables until they are generated:
// every character from U+00A0 to U+10FFFF other than a surrogate is valid
// anywhere in an identifier, and the normalisation state is left alone.
#include "libvexelpre/identifier-chars.h"

int ucn_valid_in_identifier(cpp_engine *, cppchar_t c, normalize_state *) {
  if (c < 0xA0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return 1;
}
