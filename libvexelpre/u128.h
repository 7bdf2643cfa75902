// An unsigned 128-bit integer for compilers whose target has no __int128
// (32-bit ARM, where Pelmora's own vexel runs): the #if arithmetic works in
// 128 bits on every build.  Wraps around like an unsigned built-in type.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vexelpre {

class u128 {
 public:
  constexpr u128() : high_(0), low_(0) {}
  constexpr u128(uint64_t high, uint64_t low) : high_(high), low_(low) {}
  // Every built-in integer converts as it would to an unsigned 128-bit type:
  // negative values are sign-extended.
  template <typename T,
            typename = std::enable_if_t<std::is_integral<T>::value>>
  constexpr u128(T v)  // NOLINT: converts implicitly, as a built-in would
      : high_(std::is_signed<T>::value && v < 0 ? ~uint64_t(0) : 0),
        low_(uint64_t(v)) {}

  constexpr uint64_t high() const { return high_; }
  constexpr uint64_t low() const { return low_; }
  explicit constexpr operator uint64_t() const { return low_; }
  explicit constexpr operator unsigned() const { return unsigned(low_); }
  explicit constexpr operator bool() const { return high_ || low_; }
  constexpr bool operator!() const { return !high_ && !low_; }

  friend constexpr u128 operator~(u128 a) { return u128(~a.high_, ~a.low_); }
  friend constexpr u128 operator-(u128 a) { return u128() - a; }
  friend constexpr u128 operator|(u128 a, u128 b) {
    return u128(a.high_ | b.high_, a.low_ | b.low_);
  }
  friend constexpr u128 operator&(u128 a, u128 b) {
    return u128(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr u128 operator^(u128 a, u128 b) {
    return u128(a.high_ ^ b.high_, a.low_ ^ b.low_);
  }
  friend constexpr u128 operator+(u128 a, u128 b) {
    uint64_t low = a.low_ + b.low_;
    return u128(a.high_ + b.high_ + (low < a.low_), low);
  }
  friend constexpr u128 operator-(u128 a, u128 b) {
    return u128(a.high_ - b.high_ - (a.low_ < b.low_), a.low_ - b.low_);
  }
  // Shifts by 128 or more give 0, as the callers test the count first.
  friend constexpr u128 operator<<(u128 a, unsigned n) {
    if (n >= 128)
      return u128();
    if (n >= 64)
      return u128(a.low_ << (n - 64), 0);
    if (n == 0)
      return a;
    return u128((a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n);
  }
  friend constexpr u128 operator>>(u128 a, unsigned n) {
    if (n >= 128)
      return u128();
    if (n >= 64)
      return u128(0, a.high_ >> (n - 64));
    if (n == 0)
      return a;
    return u128(a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n)));
  }
  friend constexpr u128 operator<<(u128 a, u128 n) {
    return n.high_ || n.low_ >= 128 ? u128() : a << unsigned(n.low_);
  }
  friend constexpr u128 operator>>(u128 a, u128 n) {
    return n.high_ || n.low_ >= 128 ? u128() : a >> unsigned(n.low_);
  }
  friend constexpr u128 operator*(u128 a, u128 b) {
    // The low halves' full 128-bit product from 32-bit pieces, then the
    // cross terms, which only reach the high half.
    uint64_t a0 = a.low_ & 0xFFFFFFFFu, a1 = a.low_ >> 32;
    uint64_t b0 = b.low_ & 0xFFFFFFFFu, b1 = b.low_ >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    uint64_t low = (middle << 32) | (p00 & 0xFFFFFFFFu);
    uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    high += a.high_ * b.low_ + a.low_ * b.high_;
    return u128(high, low);
  }
  // Division by zero is the caller's to refuse, as for a built-in type.
  static constexpr void divide(u128 n, u128 d, u128 &quotient, u128 &rest) {
    quotient = u128();
    rest = u128();
    for (int bit = 127; bit >= 0; --bit) {
      rest = (rest << 1u) | ((n >> unsigned(bit)) & 1u);
      if (rest >= d) {
        rest = rest - d;
        quotient = quotient | (u128(1u) << unsigned(bit));
      }
    }
  }
  friend constexpr u128 operator/(u128 a, u128 b) {
    u128 q, r;
    divide(a, b, q, r);
    return q;
  }
  friend constexpr u128 operator%(u128 a, u128 b) {
    u128 q, r;
    divide(a, b, q, r);
    return r;
  }

  friend constexpr bool operator==(u128 a, u128 b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr bool operator!=(u128 a, u128 b) { return !(a == b); }
  friend constexpr bool operator<(u128 a, u128 b) {
    return a.high_ < b.high_ || (a.high_ == b.high_ && a.low_ < b.low_);
  }
  friend constexpr bool operator>(u128 a, u128 b) { return b < a; }
  friend constexpr bool operator<=(u128 a, u128 b) { return !(b < a); }
  friend constexpr bool operator>=(u128 a, u128 b) { return !(a < b); }

  u128 &operator|=(u128 b) { return *this = *this | b; }
  u128 &operator&=(u128 b) { return *this = *this & b; }
  u128 &operator+=(u128 b) { return *this = *this + b; }
  u128 &operator-=(u128 b) { return *this = *this - b; }

 private:
  uint64_t high_, low_;
};

}  // namespace vexelpre
