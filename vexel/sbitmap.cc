/*
 * Implements fixed-size bit sets stored as a bit count, a word count and 32-bit words in one heap
 * block. Bit i lives in word i / 32 at position i % 32, and whole-set operations work a word at a
 * time. Counting, comparing and searching read complete words, so they depend on the spare bits
 * above the bit count being zero. Creation leaves the words unset, so a set must be zeroed, filled
 * or assigned before it is read. Operations on several sets loop over one operand's word count and
 * expect the others to be as long, except where a shorter one is handled explicitly.
 */
#include "vexel/sbitmap.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <cstdlib>
#include <cstring>

// Rounds up: 0 bits need 0 words, 32 need 1 and 33 need 2.
static unsigned words_for(unsigned n_bits) { return (n_bits + 31) / 32; }

// The struct already holds one element, which is subtracted before the real words are added. Zero
// words still reserve that one, so the block is not smaller than the struct.
static size_t block_size(unsigned words) {
  return sizeof(simple_bitmap_def) - sizeof(uint32_t) +
         sizeof(uint32_t) * (words ? words : 1);
}

// Keeps the bits at or above bit_count in the last word clear.
static void mask_last_word(sbitmap a) {
  unsigned rem = a->bit_count % 32;
  // With no remainder the last word is fully used, and the mask would come out as 0 and wipe it.
  // For 35 bits the remainder is 3 and the mask is 7.
  if (a->word_count && rem)
    a->elms[words_for(a->bit_count) - 1] &= (1u << rem) - 1;
}

sbitmap sbitmap_new(unsigned n_bits) {
  unsigned words = words_for(n_bits);
  sbitmap b = static_cast<sbitmap>(must_malloc(block_size(words)));
  b->bit_count = n_bits;
  b->word_count = words;
  return b;
}

void sbitmap_free(sbitmap bmap) { free(bmap); }

// The block may move, so callers must continue with the returned pointer. Shrinking keeps the
// storage and only lowers the counts. Growing from 40 to 70 bits with fill set turns on bits 8 to
// 31 of word 1 and all of word 2, then the final mask leaves the low 6 bits of word 2.
sbitmap sbitmap_change_size(sbitmap bmap, unsigned n_bits, int fill) {
  unsigned old_bits = bmap->bit_count;
  unsigned old_words = bmap->word_count;
  unsigned words = words_for(n_bits);
  if (words > old_words)
    bmap = static_cast<sbitmap>(must_realloc(bmap, block_size(words)));
  if (n_bits > old_bits) {
    // Bits added beyond the old count take the fill value, also in the old
    // last word.
    unsigned rem = old_bits % 32;
    if (old_words && rem) {
      uint32_t hi = ~((1u << rem) - 1);
      if (fill)
        bmap->elms[old_words - 1] |= hi;
      else
        bmap->elms[old_words - 1] &= ~hi;
    }
    for (unsigned w = old_words; w < words; ++w)
      bmap->elms[w] = fill ? ~0u : 0u;
  }
  bmap->bit_count = n_bits;
  bmap->word_count = words;
  mask_last_word(bmap);
  return bmap;
}

// Unlike sbitmap_change_size, this gives added bits no defined value, so the caller must
// initialise them. The word count is not lowered when fewer bits are asked for.
sbitmap sbitmap_grow_storage(sbitmap bmap, unsigned n_bits) {
  unsigned words = words_for(n_bits);
  if (words > bmap->word_count) {
    bmap = static_cast<sbitmap>(must_realloc(bmap, block_size(words)));
    bmap->word_count = words;
  }
  bmap->bit_count = n_bits;
  return bmap;
}

// One allocation holds the pointer table followed by the bitmaps, so the whole vector is released
// through the returned pointer. A single element must not be freed or reallocated, because it
// points inside that block.
sbitmap *sbitmap_vector_new(unsigned n, unsigned n_bits) {
  unsigned words = words_for(n_bits);
  size_t one = block_size(words);
  // Keep each bitmap aligned for its 32-bit words.
  size_t head = n * sizeof(sbitmap);
  head = (head + alignof(simple_bitmap_def) - 1) &
         ~(alignof(simple_bitmap_def) - 1);
  char *block = static_cast<char *>(must_malloc(head + n * one));
  sbitmap *v = reinterpret_cast<sbitmap *>(block);
  for (unsigned i = 0; i < n; ++i) {
    v[i] = reinterpret_cast<sbitmap>(block + head + i * one);
    v[i]->bit_count = n_bits;
    v[i]->word_count = words;
  }
  return v;
}

// Copies as many words as dst has, so src must be at least that long; the counts in dst stay as
// they are.
void bitmap_assign(sbitmap dst, const_sbitmap src) {
  memcpy(dst->elms, src->elms, sizeof(uint32_t) * dst->word_count);
}

int bitmap_same_p(const_sbitmap a, const_sbitmap b) {
  return memcmp(a->elms, b->elms, sizeof(uint32_t) * a->word_count) == 0;
}

int bitmap_none_p(const_sbitmap a) {
  for (unsigned i = 0; i < a->word_count; ++i)
    if (a->elms[i])
      return 0;
  return 1;
}

void bitmap_zero_all(sbitmap a) {
  memset(a->elms, 0, sizeof(uint32_t) * a->word_count);
}

void bitmap_fill_all(sbitmap a) {
  memset(a->elms, 0xff, sizeof(uint32_t) * a->word_count);
  // The byte fill also sets the spare bits, which would otherwise be counted as members.
  mask_last_word(a);
}

void sbitmap_vector_zero_all(sbitmap *v, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    bitmap_zero_all(v[i]);
}

void sbitmap_vector_fill_all(sbitmap *v, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    bitmap_fill_all(v[i]);
}

// Handles one word per round. Start 30 with count 5 touches bits 30 and 31 of word 0, then bits 0
// to 2 of word 1. A full word gets its own mask because shifting a 32-bit value by 32 is
// undefined.
static void span(sbitmap a, unsigned start, unsigned count, bool set) {
  while (count) {
    unsigned word = start / 32, bit = start % 32;
    unsigned take = 32 - bit < count ? 32 - bit : count;
    uint32_t mask = take == 32 ? ~0u : ((1u << take) - 1) << bit;
    if (set)
      a->elms[word] |= mask;
    else
      a->elms[word] &= ~mask;
    start += take;
    count -= take;
  }
}

void bitmap_zero_span(sbitmap a, unsigned start, unsigned count) {
  span(a, start, count, false);
}

void bitmap_fill_span(sbitmap a, unsigned start, unsigned count) {
  span(a, start, count, true);
}

// The end position is included, whereas the two span setters take a count.
int bitmap_span_any_p(const_sbitmap a, unsigned start, unsigned end) {
  for (unsigned i = start; i <= end; ++i)
    if (bitmap_bit_p(a, i))
      return 1;
  return 0;
}

unsigned bitmap_member_count(const_sbitmap a) {
  unsigned n = 0;
  for (unsigned i = 0; i < a->word_count; ++i)
    n += static_cast<unsigned>(__builtin_popcount(a->elms[i]));
  return n;
}

// Returns -1 for an empty set. The non-zero test also guards the builtin, whose result is
// undefined for 0.
int bitmap_lowest_member(const_sbitmap a) {
  for (unsigned i = 0; i < a->word_count; ++i)
    if (a->elms[i])
      return static_cast<int>(i * 32 + __builtin_ctz(a->elms[i]));
  return -1;
}

int bitmap_highest_member(const_sbitmap a) {
  // Testing before the decrement lets the unsigned index stop at word 0 and copes with zero words.
  // If word 1 is 8, there are 28 leading zeros and the result is 32 + 31 - 28 = 35.
  for (unsigned i = a->word_count; i-- > 0;)
    if (a->elms[i])
      return static_cast<int>(i * 32 + 31 - __builtin_clz(a->elms[i]));
  return -1;
}

void bitmap_complement(sbitmap dst, const_sbitmap src) {
  for (unsigned i = 0; i < dst->word_count; ++i)
    dst->elms[i] = ~src->elms[i];
  unsigned rem = src->bit_count % 32;
  if (dst->word_count && rem)
    dst->elms[dst->word_count - 1] &= (1u << rem) - 1;
}

// The new word is computed before dst is written, so dst may also be an operand. The result is 1
// if a word of dst changed, which lets a caller repeat until nothing changes.
#define CHANGE_LOOP(expr)                                                      \
  int changed = 0;                                                             \
  for (unsigned i = 0; i < dst->word_count; ++i) {                             \
    uint32_t v = (expr);                                                       \
    changed |= dst->elms[i] != v;                                              \
    dst->elms[i] = v;                                                          \
  }                                                                            \
  return changed

int bitmap_set_a_and_b(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  CHANGE_LOOP(a->elms[i] & b->elms[i]);
}
int bitmap_set_a_or_b(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  CHANGE_LOOP(a->elms[i] | b->elms[i]);
}
int bitmap_set_a_xor_b(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  CHANGE_LOOP(a->elms[i] ^ b->elms[i]);
}
int bitmap_set_a_or_b_andnot_c(sbitmap dst, const_sbitmap a, const_sbitmap b,
                               const_sbitmap c) {
  // The inverted c has its spare bits set, but the AND with b drops them again, so no tail mask is
  // needed.
  CHANGE_LOOP(a->elms[i] | (b->elms[i] & ~c->elms[i]));
}
int bitmap_set_a_or_b_and_c(sbitmap dst, const_sbitmap a, const_sbitmap b,
                            const_sbitmap c) {
  CHANGE_LOOP(a->elms[i] | (b->elms[i] & c->elms[i]));
}
int bitmap_set_a_and_b_or_c(sbitmap dst, const_sbitmap a, const_sbitmap b,
                            const_sbitmap c) {
  CHANGE_LOOP(a->elms[i] & (b->elms[i] | c->elms[i]));
}

void bitmap_and_compl(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  if (a->word_count < dst->word_count)
    internal_check_failed("vexel/sbitmap", 539, "bitmap_and_compl");
  // Words that b lacks count as empty, so the second loop copies them from a unchanged.
  unsigned n = dst->word_count < b->word_count ? dst->word_count
                                               : b->word_count;
  unsigned i = 0;
  for (; i < n; ++i)
    dst->elms[i] = a->elms[i] & ~b->elms[i];
  for (; i < dst->word_count; ++i)
    dst->elms[i] = a->elms[i];
}

int bitmap_overlap_p(const_sbitmap a, const_sbitmap b) {
  // Only the common words can overlap, so the sizes may differ.
  unsigned n = a->word_count < b->word_count ? a->word_count : b->word_count;
  for (unsigned i = 0; i < n; ++i)
    if (a->elms[i] & b->elms[i])
      return 1;
  return 0;
}

int bitmap_within_p(const_sbitmap a, const_sbitmap b) {
  for (unsigned i = 0; i < a->word_count; ++i)
    if (a->elms[i] & ~b->elms[i])
      return 0;
  return 1;
}

void print_bitmap_bits(FILE *stream, const_sbitmap a) {
  fputs("  ", stream);
  for (unsigned i = 0; i < a->bit_count; ++i) {
    fputc(bitmap_bit_p(a, i) ? '1' : '0', stream);
    // Groups digits by ten, without a trailing space when the count is a multiple of ten.
    if ((i + 1) % 10 == 0 && i + 1 != a->bit_count)
      fputc(' ', stream);
  }
  fputc('\n', stream);
}

void show_bitmap_bits(const_sbitmap a) {
  if (!a) {
    fputs("<nil>\n", stderr);
    return;
  }
  print_bitmap_bits(stderr, a);
}

void print_bitmap_members(FILE *stream, const_sbitmap a) {
  fprintf(stream, "n_bits = %d, set = {", static_cast<int>(a->bit_count));
  // The starting column is an allowance for the heading. Members 0 to 16 bring it to 30 + 20 + 21
  // = 71, so 17 starts a new line.
  int col = 30;
  for (unsigned i = 0; i < a->bit_count; ++i) {
    if (!bitmap_bit_p(a, i))
      continue;
    if (col > 70) {
      fputs("\n  ", stream);
      col = 0;
    }
    int digits = snprintf(nullptr, 0, "%d", static_cast<int>(i));
    fprintf(stream, "%d ", static_cast<int>(i));
    col += digits + 1;
  }
  fputs("}\n", stream);
}

void show_bitmap_members(const_sbitmap a) {
  if (!a) {
    fputs("<nil>\n", stderr);
    return;
  }
  print_bitmap_members(stderr, a);
}

void print_bitmap_list(FILE *stream, const char *title, const char *subtitle,
                       sbitmap *v, unsigned n) {
  fprintf(stream, "%s\n", title);
  for (unsigned i = 0; i < n; ++i) {
    fprintf(stream, "%s %d\n", subtitle, static_cast<int>(i));
    print_bitmap_bits(stream, v[i]);
  }
  fputc('\n', stream);
}
