// Which characters an identifier may hold beyond letters, digits and '_'
// under the engine's language, which of them may start one, and how each
// moves the identifier's normalisation state.
#include "libvexelpre/identifier-chars.h"

#include "libvexelpre/identifier-char-table.h"

#include <algorithm>

namespace {

#include "identifier-chars.inc"

// Looks a code point up in a sorted range table and derives two things from the row: the 0, 1 or 2
// that ucn_valid_in_identifier returns, and an updated normalisation level in NST. Rows whose NFC
// status depends on context go through check_nfc_pair, which handles Hangul by arithmetic and
// searches a second sorted table for the rest. NST carries the previous character and class
// between calls, so an identifier's characters must be passed in order with the same NST.
constexpr size_t kRowCount =
    sizeof identifier_char_ranges / sizeof identifier_char_ranges[0];

bool pair_less(const nfc_composition_pair &a, const nfc_composition_pair &b) {
  return a.second != b.second ? a.second < b.second : a.first < b.first;
}

}  // namespace

const identifier_char_range *identifier_char_row(cppchar_t c) {
  const identifier_char_range *end = identifier_char_ranges + kRowCount;
  // Relies on rows sorted by last: with rows ending at 0x40 and 0x5A, both 0x41 and 0x5A give the
  // second.
  const identifier_char_range *row = std::lower_bound(
      identifier_char_ranges, end, c,
      [](const identifier_char_range &r, cppchar_t v) { return r.last < v; });
  return row == end ? end - 1 : row;
}

size_t identifier_char_row_count() {
  return kRowCount;
}

void check_nfc_pair(cpp_engine *engine, cppchar_t c, cppchar_t previous,
                    normalize_state *nst) {
  if (c >= 0x1161 && c <= 0x1175) {
    // A vowel after a leading consonant makes a syllable.
    if (previous >= 0x1100 && previous <= 0x1112)
      nst->level = std::max(nst->level, 2);
    return;
  }
  // Syllables come in blocks of 28 whose first member has no trailing consonant: U+AC00 leaves
  // remainder 0 and can take one, U+AC01 leaves 1 and cannot.
  if (c >= 0x11A8 && c <= 0x11C2) {
    // A trailing consonant after a syllable that has none yet.
    if (previous >= 0xAC00 && previous <= 0xD7A3 &&
        (previous - 0xAC00) % 28 == 0)
      nst->level = std::max(nst->level, 2);
    return;
  }
  const nfc_composition_pair *begin = nfc_composition_pairs;
  const nfc_composition_pair *end =
      begin + sizeof nfc_composition_pairs / sizeof nfc_composition_pairs[0];
  // A first of 0 sorts ahead of the pairs sharing this second, so the search lands on the start of
  // C's group.
  const nfc_composition_pair key = {c, 0};
  const nfc_composition_pair *it = std::lower_bound(begin, end, key, pair_less);
  if (it == end || it->second != c) {
    cpp_report(engine, CPP_DL_ICE, "Character %x might not be NFKC",
               (unsigned)c);
    return;
  }
  for (; it != end && it->second == c; ++it)
    if (it->first == previous) {
      nst->level = 3;
      return;
    }
}

int ucn_valid_in_identifier(cpp_engine *engine, cppchar_t c,
                            normalize_state *nst) {
  const identifier_char_range *row = identifier_char_row(c);
  const unsigned flags = row->flags;

  unsigned allowed = IDCHAR_C99 | IDCHAR_CXX | IDCHAR_C11 | IDCHAR_XID;
  if (CPP_PEDANTIC(engine)) {
    if (CPP_OPTION(engine, xid_identifiers))
      allowed = IDCHAR_XID;
    else if (CPP_OPTION(engine, c11_identifiers))
      allowed = IDCHAR_C11;
    else if (CPP_OPTION(engine, c99))
      allowed = IDCHAR_C99;
  }
  if (!(flags & allowed))
    return 0;

  const int combining = row->combining_class;
  // A non-zero class below the preceding one, such as 220 after 230, means marks out of canonical
  // order, so the level goes to 3 whatever the flags say.
  if (combining != 0 && combining < nst->prev_class)
    nst->level = 3;
  else if (flags & IDCHAR_CONTEXT)
    check_nfc_pair(engine, c, nst->previous, nst);
  else if (!(flags & IDCHAR_NFKC) && !(flags & IDCHAR_NFC))
    nst->level = (flags & IDCHAR_NFC_IDENT) ? std::max(nst->level, 2) : 3;
  else if (!(flags & IDCHAR_NFKC))
    nst->level = std::max(nst->level, 1);
  // A combining mark leaves previous alone, so a later mark is still paired with the base
  // character.
  if (combining == 0)
    nst->previous = c;
  nst->prev_class = (unsigned char)combining;

  if (CPP_PEDANTIC(engine)) {
    if (CPP_OPTION(engine, xid_identifiers))
      return (flags & IDCHAR_NXX) ? 2 : 1;
    if (CPP_OPTION(engine, c11_identifiers))
      return (flags & IDCHAR_N11) ? 2 : 1;
    if (CPP_OPTION(engine, c99))
      return (flags & IDCHAR_N99) ? 2 : 1;
    return 1;
  }
  if ((flags & IDCHAR_C99) && !(flags & IDCHAR_N99))
    return 1;
  if (flags & IDCHAR_CXX)
    return 1;
  if ((flags & IDCHAR_C11) && !(flags & IDCHAR_N11))
    return 1;
  if ((flags & IDCHAR_XID) && !(flags & IDCHAR_NXX))
    return 1;
  return 2;
}
