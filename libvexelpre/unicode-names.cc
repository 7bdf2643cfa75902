// Character-name lookup over the tables generated from the Unicode data:
// listed names by binary search, and the names derived by rule (Hangul
// syllables, ideographs with their code point in hexadecimal) from their
// prefix.
#include "libvexelpre/unicode-names.h"

#include <cstdint>
#include <cstring>

namespace {

// Maps a character name to its code point, first by binary search over the listed entries and then
// by six prefixes whose remainder hangul_syllable or hex_named decodes. The canonical pointer is
// also the mode switch: null compares exact names, while a buffer selects the loose keys and
// receives the proper name. The entries must be sorted by name, and unicode_loose_order must list
// them by loose key, or the search misses names.
struct unicode_name_entry {
  uint32_t name;   // offset in unicode_name_text
  uint32_t loose;  // offset of its loose key
  uint32_t code;
};

#include "unicode-names.inc"

// Compares the LENGTH bytes of KEY with the NUL-terminated TEXT.
int compare_key(const char *key, size_t length, const char *text) {
  // KEY needs no NUL. When the common part is equal the shorter string sorts first, so "AB" comes
  // before "ABC".
  size_t text_length = strlen(text);
  size_t n = length < text_length ? length : text_length;
  int c = memcmp(key, text, n);
  if (c)
    return c;
  return length < text_length ? -1 : length > text_length ? 1 : 0;
}

const unicode_name_entry *find_listed(const char *name, size_t length,
                                      bool loose) {
  size_t count = loose ? UNICODE_LOOSE_COUNT : UNICODE_NAME_COUNT;
  // The name, if listed, stays within [lo, hi).
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const unicode_name_entry *e =
        &unicode_name_entries[loose ? unicode_loose_order[mid] : mid];
    int c = compare_key(name, length,
                        unicode_name_text + (loose ? e->loose : e->name));
    if (c == 0)
      return e;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// The prefix as the caller of a loose lookup writes it: without blanks and
// without the hyphen that joins it to the digits.
size_t loose_prefix(const char *prefix, char *out) {
  // OUT needs room for the prefix and a NUL. "CJK UNIFIED IDEOGRAPH-" would become
  // "CJKUNIFIEDIDEOGRAPH".
  size_t n = 0;
  for (const char *p = prefix; *p; ++p)
    if (*p != ' ' && !(*p == '-' && p[1] == '\0'))
      out[n++] = *p;
  out[n] = '\0';
  return n;
}

// Splits the rest into three parts, one from each consecutive group of the jamo table.
cppchar_t hangul_syllable(const char *rest, size_t length, char *canonical) {
  unsigned index[3];
  const char *part[3];
  unsigned base = 0;
  for (int group = 0; group < 3; ++group) {
    // The longest match wins, so "GGA" starts with GG and not G. An empty name matches too, but
    // only until a longer one does.
    int best = -1;
    size_t best_length = 0;
    for (unsigned i = 0; i < hangul_jamo_counts[group]; ++i) {
      const char *s = hangul_jamo_names[base + i];
      size_t n = strlen(s);
      if (n <= length && memcmp(rest, s, n) == 0 &&
          (best < 0 || n > best_length)) {
        best = (int)i;
        best_length = n;
      }
    }
    if (best < 0)
      return UNICODE_NAME_NONE;
    index[group] = best;
    part[group] = hangul_jamo_names[base + best];
    rest += best_length;
    length -= best_length;
    base += hangul_jamo_counts[group];
  }
  // Letters left over after the third part make the name invalid.
  if (length)
    return UNICODE_NAME_NONE;
  if (canonical) {
    strcpy(canonical, algorithmic_name_prefixes[0]);
    for (const char *p : part)
      strcat(canonical, p);
  }
  // Each initial covers 21 * 28 = 588 syllables and each vowel 28. Indexes 1, 0, 0 give 0xAC00 +
  // 588 = 0xAE4C.
  return 0xAC00 + index[0] * 588 + index[1] * 28 + index[2];
}

cppchar_t hex_named(unsigned marker, const char *rest, size_t length,
                    char *canonical) {
  if (length != 4 && length != 5)
    return UNICODE_NAME_NONE;
  cppchar_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = rest[i];
    if (c >= '0' && c <= '9')
      value = value * 16 + (c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + (c - 'A' + 10);
    else
      return UNICODE_NAME_NONE;
  }
  // Pairs of first and last code point, ended by a zero. Well-formed digits outside every pair
  // name nothing.
  for (const uint32_t *r = &algorithmic_name_ranges[algorithmic_name_starts[marker]];
       *r; r += 2) {
    if (value >= r[0] && value <= r[1]) {
      if (canonical) {
        strcpy(canonical, algorithmic_name_prefixes[marker]);
        strncat(canonical, rest, length);
      }
      return value;
    }
  }
  return UNICODE_NAME_NONE;
}

}  // namespace

const unicode_name_table *const unicode_name_tree =
    reinterpret_cast<const unicode_name_table *>(unicode_name_entries);

cppchar_t unicode_name_lookup(const char *name, size_t length,
                              const unicode_name_table *,
                              char *canonical) {
  // The table argument is ignored; the static tables are used.
  bool loose = canonical != nullptr;
  if (const unicode_name_entry *e = find_listed(name, length, loose)) {
    if (canonical)
      strcpy(canonical, unicode_name_text + e->name);
    return e->code;
  }
  for (unsigned marker = 0; marker < 6; ++marker) {
    char buffer[48];
    const char *prefix = algorithmic_name_prefixes[marker];
    size_t n = loose ? loose_prefix(prefix, buffer) : strlen(prefix);
    if (length < n || memcmp(name, loose ? buffer : prefix, n) != 0)
      continue;
    // The first prefix that matches decides, even when its remainder turns out invalid.
    return marker == 0 ? hangul_syllable(name + n, length - n, canonical)
                       : hex_named(marker, name + n, length - n, canonical);
  }
  return UNICODE_NAME_NONE;
}
