// The working precision: the x87 80-bit extended format (64-bit significand,
// round to nearest even after every operation). Every real computation of
// the program goes through this module, so that the host's long double can
// be swapped for a software type without touching the callers.
#pragma once

#include <cstdint>
#include <limits>

namespace kolv {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the working precision needs a 64-bit significand (x87 extended)");
static_assert(std::numeric_limits<Extended>::is_iec559);

// The parts of a finite non-zero extended value: magnitude = significand * 2^(exponent - 63),
// with bit 63 of the significand set for normal values.
struct ExtendedParts {
  bool negative = false;
  int32_t exponent = 0;
  uint64_t significand = 0;
};

inline Extended ToExtended(int32_t value) { return static_cast<Extended>(value); }
inline Extended ToExtended(int64_t value) { return static_cast<Extended>(value); }

Extended Multiply(Extended a, Extended b);
Extended Divide(Extended a, Extended b);
Extended Add(Extended a, Extended b);
Extended Negate(Extended a);

bool IsFiniteValue(Extended x);
ExtendedParts Decompose(Extended x);          // x finite
Extended Compose(const ExtendedParts& parts);  // parts.significand has bit 63 set or is 0

// floor(log10(x)) for finite x > 0, possibly one off near a power of ten.
int DecimalExponentEstimate(Extended x);

// The correctly rounded extended value of 10^n; infinity beyond the range.
Extended PowerOfTen(int n);

// Nearest 64-bit whole number; exact halves to even, or away from zero.
// The value must lie within the signed 64-bit range.
int64_t RoundHalfEven(Extended x);
int64_t RoundHalfAway(Extended x);

}  // namespace kolv
