// The portable 128-bit integer that the #if arithmetic uses on 32-bit
// targets gives the built-in type's results for every operator.
#include "libvexelpre/u128.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vexelpre::u128;
// Uses the compiler's unsigned __int128 as the reference for vexelpre::u128: operands are
// converted in, the same operator is applied to both forms, and the results are compared after
// conversion back. The operands come from samples(), whose words sit at the edges where carries,
// borrows and sign bits matter.
typedef unsigned __int128 builtin;

builtin as_builtin(u128 v) { return ((builtin)v.high() << 64) | v.low(); }
u128 from_builtin(builtin v) { return u128((uint64_t)(v >> 64), (uint64_t)v); }

std::vector<builtin> samples() {
  std::vector<builtin> values;
  const uint64_t words[] = {0, 1, 2, 3, 7, 0x7F, 0x80000000u, 0xFFFFFFFFu,
                            0x100000000ull, 0x123456789ABCDEFull,
                            0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull,
                            0xFFFFFFFFFFFFFFFFull};
  // Pairing 13 words as high and low halves gives 169 values, and the arithmetic test runs over
  // all 28,561 ordered pairs.
  for (uint64_t high : words)
    for (uint64_t low : words)
      values.push_back(((builtin)high << 64) | low);
  return values;
}

TEST(U128, ArithmeticAndBitwiseMatchTheBuiltInType) {
  for (builtin a : samples()) {
    for (builtin b : samples()) {
      u128 x = from_builtin(a), y = from_builtin(b);
      SCOPED_TRACE(testing::Message() << std::hex << (uint64_t)(a >> 64) << ":"
                   << (uint64_t)a << " and " << (uint64_t)(b >> 64) << ":"
                   << (uint64_t)b);
      EXPECT_TRUE(as_builtin(x + y) == a + b);
      EXPECT_TRUE(as_builtin(x - y) == a - b);
      EXPECT_TRUE(as_builtin(x * y) == a * b);
      EXPECT_TRUE(as_builtin(x & y) == (a & b));
      EXPECT_TRUE(as_builtin(x | y) == (a | b));
      EXPECT_TRUE(as_builtin(x ^ y) == (a ^ b));
      EXPECT_EQ(x < y, a < b);
      EXPECT_EQ(x >= y, a >= b);
      EXPECT_EQ(x == y, a == b);
      // Division by zero is undefined for the built-in type, so there is no reference result.
      if (b != 0) {
        EXPECT_TRUE(as_builtin(x / y) == a / b);
        EXPECT_TRUE(as_builtin(x % y) == a % b);
      }
    }
    u128 x = from_builtin(a);
    EXPECT_TRUE(as_builtin(-x) == -a);
    EXPECT_TRUE(as_builtin(~x) == ~a);
    // Counts stop at 127 because shifting the built-in type by 128 or more is undefined; 63, 64
    // and 65 straddle the word boundary.
    for (unsigned n : {0u, 1u, 31u, 32u, 63u, 64u, 65u, 100u, 127u}) {
      EXPECT_TRUE(as_builtin(x << n) == a << n);
      EXPECT_TRUE(as_builtin(x >> n) == a >> n);
      EXPECT_TRUE(as_builtin(x << u128(n)) == a << n);
    }
  }
}

TEST(U128, BuiltInIntegersConvertAsToAnUnsignedType) {
  EXPECT_TRUE(as_builtin(u128(-1)) == (builtin)-1);
  // Negative values must sign-extend into the high word, while the unsigned 0xFFFFFFFF below must
  // leave it zero.
  EXPECT_TRUE(as_builtin(u128(-5LL)) == (builtin)-5LL);
  EXPECT_TRUE(as_builtin(u128(0xFFFFFFFFu)) == (builtin)0xFFFFFFFFu);
  EXPECT_FALSE(bool(u128(0)));
  // This is 2^64, whose low word is zero, so the conversion has to look at both words.
  EXPECT_TRUE(bool(u128(1, 0)));
}

}  // namespace
