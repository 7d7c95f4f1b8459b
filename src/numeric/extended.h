// The working precision: the x87 80-bit extended format (64-bit significand,
// round to nearest even after every operation). Every real computation of
// the program goes through this module: the host's long double where it is
// that format, the integer implementation of extended_soft.h elsewhere.
#pragma once

#include <cstdint>

#include "numeric/x87_bits.h"

#if defined(KOLV_SOFT_EXTENDED)
#include "numeric/extended_soft.h"
#else
#include <cmath>
#include <limits>
#endif

namespace kolv {

#if defined(KOLV_SOFT_EXTENDED)

// The value as its x87 encoding; only the functions below compute with it.
class Extended {
 public:
  constexpr Extended() = default;  // +0
  static constexpr Extended FromBits(x87::Bits bits) {
    Extended x;
    x.bits_ = bits;
    return x;
  }
  constexpr x87::Bits Bits() const { return bits_; }

  friend bool operator==(Extended a, Extended b) { return x87::Compare(a.bits_, b.bits_) == x87::Order::Equal; }
  friend bool operator<(Extended a, Extended b) { return x87::Compare(a.bits_, b.bits_) == x87::Order::Less; }
  friend bool operator>(Extended a, Extended b) { return x87::Compare(a.bits_, b.bits_) == x87::Order::Greater; }
  friend bool operator<=(Extended a, Extended b) { return a < b || a == b; }
  friend bool operator>=(Extended a, Extended b) { return a > b || a == b; }

 private:
  x87::Bits bits_;
};

inline x87::Bits BitsOf(Extended x) { return x.Bits(); }
inline Extended FromBits(x87::Bits bits) { return Extended::FromBits(bits); }

inline Extended ToExtended(int32_t value) { return FromBits(x87::FromInt64(value)); }
inline Extended ToExtended(int64_t value) { return FromBits(x87::FromInt64(value)); }
inline Extended ToExtended(uint64_t value) { return FromBits(x87::FromUint64(value)); }

inline Extended Multiply(Extended a, Extended b) { return FromBits(x87::Multiply<x87::DefaultWide>(a.Bits(), b.Bits())); }
inline Extended Divide(Extended a, Extended b) { return FromBits(x87::Divide<x87::DefaultWide>(a.Bits(), b.Bits())); }
inline Extended Add(Extended a, Extended b) { return FromBits(x87::Add(a.Bits(), b.Bits())); }
inline Extended Negate(Extended a) { return FromBits(x87::Negate(a.Bits())); }

inline bool IsFiniteValue(Extended x) { return x87::IsFinite(x.Bits()); }
inline bool IsNaNValue(Extended x) { return x87::IsNaN(x.Bits()); }

#else

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the working precision needs a 64-bit significand (x87 extended): configure with -DKOLV_SOFT_EXTENDED=ON");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384 && sizeof(Extended) >= 10,
              "the module reads the x87 extended layout: 64-bit significand, 15-bit exponent");

// The encoding of a value in memory and back: the 64-bit significand, then
// the sign and the 15 exponent bits.
x87::Bits BitsOf(Extended x);
Extended FromBits(x87::Bits bits);

inline Extended ToExtended(int32_t value) { return static_cast<Extended>(value); }
inline Extended ToExtended(int64_t value) { return static_cast<Extended>(value); }
inline Extended ToExtended(uint64_t value) { return static_cast<Extended>(value); }

// Each operation rounds its exact result once, to nearest even.
inline Extended Multiply(Extended a, Extended b) { return a * b; }
inline Extended Divide(Extended a, Extended b) { return a / b; }
inline Extended Add(Extended a, Extended b) { return a + b; }
inline Extended Negate(Extended a) { return -a; }

inline bool IsFiniteValue(Extended x) { return std::isfinite(x); }
inline bool IsNaNValue(Extended x) { return std::isnan(x); }

#endif

// The parts of a finite non-zero extended value: magnitude = significand * 2^(exponent - 63),
// with bit 63 of the significand set (subnormals are normalised).
struct ExtendedParts {
  bool negative = false;
  int32_t exponent = 0;
  uint64_t significand = 0;
};
ExtendedParts Decompose(Extended x);  // x finite; zero gives all parts 0

// whole * 2^exponent, rounded once (exact while the result is a normal number).
Extended WholeTimesPowerOfTwo(int64_t whole, int exponent);

// floor(log10(x)) or one less, for finite x > 0.
int DecimalExponentEstimate(Extended x);

// The correctly rounded extended value of 10^n; infinity beyond the range,
// a subnormal or 0 below it.
Extended PowerOfTen(int n);

// Nearest 64-bit whole number; exact halves to even, or away from zero.
// The value must lie within the signed 64-bit range.
int64_t RoundHalfEven(Extended x);
int64_t RoundHalfAway(Extended x);

}  // namespace kolv
