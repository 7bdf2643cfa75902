/*
 * Tests a bit set whose size is given at creation, mostly with sizes that cross a 32-bit word so
 * that the unused bits of the last word matter. The sets start out cleared, are changed through
 * single bits, spans or set algebra, and are read back as counts, members or printed text. Set
 * operations also report whether their target changed, so the order of the calls on one target
 * matters.
 */
#include "vexel/sbitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Bitmap {
  explicit Bitmap(unsigned n) : b(sbitmap_new(n)) { bitmap_zero_all(b); }
  ~Bitmap() { sbitmap_free(b); }
  sbitmap b;
};

std::string bits_text(const_sbitmap b) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  print_bitmap_bits(f, b);
  // The buffer and its length can be relied on once the stream is closed, and the buffer is then
  // ours to free.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

TEST(Sbitmap, SizesAndMasking) {
  sbitmap z = sbitmap_new(0);
  EXPECT_EQ(z->word_count, 0u);
  sbitmap_free(z);
  Bitmap b(33);
  EXPECT_EQ(b.b->word_count, 2u);
  bitmap_fill_all(b.b);
  EXPECT_EQ(b.b->elms[1], 1u);
  EXPECT_EQ(bitmap_member_count(b.b), 33u);
  // 33 bits leave 31 spare in the second word; they must stay clear or the complement would not
  // come out empty.
  bitmap_complement(b.b, b.b);
  EXPECT_TRUE(bitmap_none_p(b.b));
}

TEST(Sbitmap, ChangeSizeFillsOnlyTheNewBits) {
  sbitmap b = sbitmap_new(5);
  bitmap_zero_all(b);
  bitmap_set_bit(b, 1);
  b = sbitmap_change_size(b, 40, 1);
  // Runs to 63, past the 40 valid bits, to check that the spare bits of the second word stay zero.
  for (unsigned i = 0; i < 64; ++i) {
    bool want = i == 1 || (i >= 5 && i < 40);
    EXPECT_EQ(bitmap_bit_p(b, i), want) << i;
  }
  sbitmap_free(b);
}

TEST(Sbitmap, SpansAndMembers) {
  Bitmap b(70);
  bitmap_fill_span(b.b, 30, 4);
  for (unsigned i = 28; i < 36; ++i)
    EXPECT_EQ(bitmap_bit_p(b.b, i), i >= 30 && i < 34) << i;
  EXPECT_EQ(bitmap_lowest_member(b.b), 30);
  EXPECT_EQ(bitmap_highest_member(b.b), 33);
  EXPECT_FALSE(bitmap_span_any_p(b.b, 3, 3));
  EXPECT_TRUE(bitmap_span_any_p(b.b, 33, 33));
  bitmap_zero_span(b.b, 31, 2);
  EXPECT_EQ(bitmap_member_count(b.b), 2u);
  bitmap_fill_span(b.b, 0, 70);
  EXPECT_EQ(bitmap_member_count(b.b), 70u);
  bitmap_zero_all(b.b);
  EXPECT_EQ(bitmap_lowest_member(b.b), -1);
  bitmap_set_bit(b.b, 37);
  EXPECT_EQ(bitmap_lowest_member(b.b), 37);
  EXPECT_EQ(bitmap_highest_member(b.b), 37);
}

TEST(Sbitmap, AlgebraReportsChanges) {
  Bitmap a(40), c(40), d(40);
  bitmap_set_bit(a.b, 3);
  bitmap_set_bit(a.b, 35);
  bitmap_set_bit(c.b, 35);
  EXPECT_TRUE(bitmap_set_a_and_b(d.b, a.b, c.b));
  EXPECT_FALSE(bitmap_set_a_and_b(d.b, a.b, c.b));
  EXPECT_TRUE(bitmap_same_p(d.b, c.b));
  EXPECT_TRUE(bitmap_within_p(c.b, a.b));
  EXPECT_FALSE(bitmap_within_p(a.b, c.b));
  EXPECT_TRUE(bitmap_overlap_p(a.b, c.b));
  bitmap_and_compl(d.b, a.b, c.b);
  EXPECT_TRUE(bitmap_bit_p(d.b, 3));
  EXPECT_FALSE(bitmap_bit_p(d.b, 35));
  // a ^ c is what d already holds.
  EXPECT_FALSE(bitmap_set_a_xor_b(d.b, a.b, c.b));
  EXPECT_EQ(bitmap_member_count(d.b), 1u);
  // {35} | ({3, 35} & ~{35}) is {3, 35}; d held {3}, hence a change.
  EXPECT_TRUE(bitmap_set_a_or_b_andnot_c(d.b, c.b, a.b, c.b));
  EXPECT_EQ(bitmap_member_count(d.b), 2u);
}

TEST(Sbitmap, Printing) {
  Bitmap b(12);
  bitmap_set_bit(b.b, 0);
  EXPECT_EQ(bits_text(b.b), "  1000000000 00\n");
  Bitmap ten(10);
  // Exactly ten bits make one full group, and no blank may follow it.
  EXPECT_EQ(bits_text(ten.b), "  0000000000\n");
}

}  // namespace
