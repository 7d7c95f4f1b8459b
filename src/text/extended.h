// The working precision: the x87 80-bit extended format (64-bit significand,
// round to nearest even after every operation). Every real computation of
// the program goes through this module, so that the host's long double can
// be swapped for a software type without touching the callers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kolv {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the working precision needs a 64-bit significand (x87 extended)");
static_assert(std::numeric_limits<Extended>::is_iec559);
static_assert(std::numeric_limits<Extended>::max_exponent == 16384 && sizeof(Extended) >= 10,
              "the module reads the x87 extended layout: 64-bit significand, 15-bit exponent");

// The parts of a finite non-zero extended value: magnitude = significand * 2^(exponent - 63),
// with bit 63 of the significand set for normal values.
struct ExtendedParts {
  bool negative = false;
  int32_t exponent = 0;
  uint64_t significand = 0;
};

inline Extended ToExtended(int32_t value) { return static_cast<Extended>(value); }
inline Extended ToExtended(int64_t value) { return static_cast<Extended>(value); }

inline Extended ToExtended(uint64_t value) { return static_cast<Extended>(value); }

// Each operation rounds its exact result once, to nearest even.
inline Extended Multiply(Extended a, Extended b) { return a * b; }
inline Extended Divide(Extended a, Extended b) { return a / b; }
inline Extended Add(Extended a, Extended b) { return a + b; }
inline Extended Negate(Extended a) { return -a; }

inline bool IsFiniteValue(Extended x) { return std::isfinite(x); }
ExtendedParts Decompose(Extended x);          // x finite

// whole * 2^exponent, rounded once (exact while whole has at most 64
// significant bits and the result is a normal number).
Extended WholeTimesPowerOfTwo(int64_t whole, int exponent);

// floor(log10(x)) for finite x > 0, possibly one off near a power of ten.
int DecimalExponentEstimate(Extended x);

// The correctly rounded extended value of 10^n; infinity beyond the range.
Extended PowerOfTen(int n);

// Nearest 64-bit whole number; exact halves to even, or away from zero.
// The value must lie within the signed 64-bit range.
int64_t RoundHalfEven(Extended x);
int64_t RoundHalfAway(Extended x);

}  // namespace kolv
