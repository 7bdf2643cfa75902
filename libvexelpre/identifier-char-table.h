// The generated identifier-character table and composition pairs behind
// ucn_valid_in_identifier, and the check of characters whose NFC status
// depends on the character before them.
#pragma once

#include "libvexelpre/charset.h"
#include "libvexelpre/cpp-internal.h"

#include <cstdint>

// Flag bits of a table row.
enum identifier_char_flag : uint16_t {
  IDCHAR_C99 = 0x1,         // allowed in C99 identifiers
  IDCHAR_N99 = 0x2,         // C99, but not at the start
  IDCHAR_CXX = 0x4,         // allowed in C++98 identifiers
  IDCHAR_C11 = 0x8,         // allowed in C11 identifiers
  IDCHAR_N11 = 0x10,        // C11, but not at the start
  IDCHAR_XID = 0x20,        // XID_Start or XID_Continue
  IDCHAR_NXX = 0x40,        // XID_Continue only
  IDCHAR_NFC_IDENT = 0x80,  // its NFC form could not be an identifier
  IDCHAR_NFC = 0x100,       // may occur in NFC text
  IDCHAR_NFKC = 0x200,      // may occur in NFKC text
  IDCHAR_CONTEXT = 0x400,   // NFC status depends on the previous character
};

// A row covers the code points after the previous row's LAST up to its own.
struct identifier_char_range {
  uint16_t flags;
  unsigned char combining_class;
  uint32_t last;
};

// One primary composite: FIRST followed by SECOND composes.
struct nfc_composition_pair {
  uint32_t second;
  uint32_t first;
};

// The row holding C (the last row for any C above U+10FFFF).
const identifier_char_range *identifier_char_row(cppchar_t c);
size_t identifier_char_row_count();

// Raises NST's level for the context-dependent character C after the
// character PREVIOUS: to 2 for a Hangul jamo that would compose into a
// syllable, to 3 when the two compose canonically.
void check_nfc_pair(cpp_engine *engine, cppchar_t c, cppchar_t previous,
                    normalize_state *nst);
