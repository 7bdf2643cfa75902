// Simple bitmaps: fixed-size sets of bit positions 0 .. n-1 stored as 32-bit
// words, least significant bit first.
#pragma once

#include <cstdint>
#include <cstdio>

// Keeps a set of bit positions as an array of 32-bit words behind a small header, reached through
// the pointer types sbitmap and const_sbitmap. The inline accessors split a position into a word
// index, bit / 32, and a shift, bit % 32, then read or change that one word. The remaining
// declarations work on whole maps, on spans of bits or on vectors of maps, and the last ones print
// them.
struct simple_bitmap_def {
  uint32_t bit_count;
  uint32_t word_count;
  // Declared with one element but used with word_count of them, so sizeof the struct does not give
  // the size of a map.
  uint32_t elms[1];  // word_count words
};
typedef simple_bitmap_def *sbitmap;
typedef const simple_bitmap_def *const_sbitmap;

sbitmap sbitmap_new(unsigned n_bits);
sbitmap sbitmap_change_size(sbitmap bmap, unsigned n_bits, int fill);
sbitmap sbitmap_grow_storage(sbitmap bmap, unsigned n_bits);
sbitmap *sbitmap_vector_new(unsigned n, unsigned n_bits);
void sbitmap_free(sbitmap bmap);

inline bool bitmap_bit_p(const_sbitmap map, unsigned bit) {
  // Bit 37 is read from word 1 after a shift by 5. The caller must keep the position within the
  // map, since the word index is used as it comes.
  return (map->elms[bit / 32] >> (bit % 32)) & 1u;
}
inline void bitmap_set_bit(sbitmap map, unsigned bit) {
  map->elms[bit / 32] |= 1u << (bit % 32);
}
inline void bitmap_clear_bit(sbitmap map, unsigned bit) {
  // The inverted mask has a single zero, so the other 31 bits of the word keep their values.
  map->elms[bit / 32] &= ~(1u << (bit % 32));
}

void bitmap_assign(sbitmap dst, const_sbitmap src);
int bitmap_same_p(const_sbitmap a, const_sbitmap b);
int bitmap_none_p(const_sbitmap a);
void bitmap_zero_all(sbitmap a);
void bitmap_fill_all(sbitmap a);
void sbitmap_vector_zero_all(sbitmap *v, unsigned n);
void sbitmap_vector_fill_all(sbitmap *v, unsigned n);
void bitmap_zero_span(sbitmap a, unsigned start, unsigned count);
void bitmap_fill_span(sbitmap a, unsigned start, unsigned count);
int bitmap_span_any_p(const_sbitmap a, unsigned start, unsigned end);
unsigned bitmap_member_count(const_sbitmap a);
int bitmap_lowest_member(const_sbitmap a);
int bitmap_highest_member(const_sbitmap a);
void bitmap_complement(sbitmap dst, const_sbitmap src);
int bitmap_set_a_and_b(sbitmap dst, const_sbitmap a, const_sbitmap b);
int bitmap_set_a_or_b(sbitmap dst, const_sbitmap a, const_sbitmap b);
int bitmap_set_a_xor_b(sbitmap dst, const_sbitmap a, const_sbitmap b);
int bitmap_set_a_or_b_andnot_c(sbitmap dst, const_sbitmap a, const_sbitmap b,
                               const_sbitmap c);
int bitmap_set_a_or_b_and_c(sbitmap dst, const_sbitmap a, const_sbitmap b,
                            const_sbitmap c);
int bitmap_set_a_and_b_or_c(sbitmap dst, const_sbitmap a, const_sbitmap b,
                            const_sbitmap c);
void bitmap_and_compl(sbitmap dst, const_sbitmap a, const_sbitmap b);
int bitmap_overlap_p(const_sbitmap a, const_sbitmap b);
int bitmap_within_p(const_sbitmap a, const_sbitmap b);

void print_bitmap_bits(FILE *stream, const_sbitmap a);
void show_bitmap_bits(const_sbitmap a);
void print_bitmap_members(FILE *stream, const_sbitmap a);
void show_bitmap_members(const_sbitmap a);
void print_bitmap_list(FILE *stream, const char *title, const char *subtitle,
                       sbitmap *v, unsigned n);
