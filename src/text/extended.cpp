// The working precision. long double is the x87 extended format here; the
// operations are spelled out as functions so that each rounding step of the
// callers is visible and the type can later be replaced.
#include "text/extended.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kolv {

Extended Multiply(Extended a, Extended b) { return a * b; }
Extended Divide(Extended a, Extended b) { return a / b; }
Extended Add(Extended a, Extended b) { return a + b; }
Extended Negate(Extended a) { return -a; }

bool IsFiniteValue(Extended x) { return std::isfinite(x); }

ExtendedParts Decompose(Extended x) {
  ExtendedParts parts;
  if (x == 0) return parts;
  parts.negative = std::signbit(x);
  int binaryExponent = 0;
  // frexpl gives a fraction in [0.5, 1); scaling it by 2^64 is exact and
  // yields the 64-bit significand as a whole number.
  Extended fraction = std::frexp(std::fabs(x), &binaryExponent);
  parts.significand = static_cast<uint64_t>(std::ldexp(fraction, 64));
  parts.exponent = binaryExponent - 1;
  return parts;
}

Extended Compose(const ExtendedParts& parts) {
  Extended magnitude = std::ldexp(static_cast<Extended>(parts.significand), parts.exponent - 63);
  return parts.negative ? -magnitude : magnitude;
}

int DecimalExponentEstimate(Extended x) { return static_cast<int>(std::floor(std::log10(x))); }

namespace {

constexpr int kPowerRange = 5000;  // beyond it every power is 0 or infinity

// 10^n for 0 <= n <= 27 is exact: 10^n = 5^n * 2^n and 5^27 < 2^64.
Extended ExactPowerOfTen(int n) {
  uint64_t five = 1;
  for (int i = 0; i < n; ++i) five *= 5;
  return std::ldexp(static_cast<Extended>(five), n);
}

// Beyond 10^27 the power is not exact; the C library's decimal reading is
// correctly rounded, unlike powl or repeated multiplication.
Extended RoundedPowerOfTen(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "1e%d", n);
  return std::strtold(text, nullptr);
}

}  // namespace

Extended PowerOfTen(int n) {
  if (n > kPowerRange) return HUGE_VALL;
  if (n < -kPowerRange) return 0;
  static std::array<Extended, 2 * kPowerRange + 1> table{};
  static std::array<bool, 2 * kPowerRange + 1> known{};
  const size_t index = static_cast<size_t>(n + kPowerRange);
  if (!known[index]) {
    table[index] = (n >= 0 && n <= 27) ? ExactPowerOfTen(n) : RoundedPowerOfTen(n);
    known[index] = true;
  }
  return table[index];
}

int64_t RoundHalfEven(Extended x) { return std::llrint(x); }
int64_t RoundHalfAway(Extended x) { return std::llround(x); }

}  // namespace kolv
