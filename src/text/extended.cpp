// The working precision. long double is the x87 extended format here; the
// operations are spelled out as functions so that each rounding step of the
// callers is visible and the type can later be replaced.
#include "text/extended.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kolv {

// The x87 extended layout in memory: the 64-bit significand with its
// explicit leading bit, then 15 exponent bits biased by 16383 and the sign.
namespace {

constexpr int kExponentBias = 16383;

struct ExtendedBits {
  uint64_t significand;
  uint16_t signAndExponent;
};

ExtendedBits BitsOf(Extended x) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &x, sizeof bits.significand);
  std::memcpy(&bits.signAndExponent, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof bits.signAndExponent);
  return bits;
}

}  // namespace

ExtendedParts Decompose(Extended x) {
  ExtendedParts parts;
  if (x == 0) return parts;
  const ExtendedBits bits = BitsOf(x);
  parts.negative = (bits.signAndExponent & 0x8000u) != 0;
  const int biased = bits.signAndExponent & 0x7FFF;
  if (biased != 0) {
    parts.significand = bits.significand;
    parts.exponent = biased - kExponentBias;
    return parts;
  }
  // A subnormal: shift its significand up until the leading bit is set.
  const int shift = __builtin_clzll(bits.significand);
  parts.significand = bits.significand << shift;
  parts.exponent = 1 - kExponentBias - shift;
  return parts;
}

Extended WholeTimesPowerOfTwo(int64_t whole, int exponent) {
  // Powers of two are exact; a table of them spares a library call and
  // keeps the value in registers.
  constexpr int kTableRange = 256;
  static const auto table = [] {
    std::array<Extended, 2 * kTableRange + 1> powers{};
    for (int e = -kTableRange; e <= kTableRange; ++e) powers[static_cast<size_t>(e + kTableRange)] = std::ldexp(1.0L, e);
    return powers;
  }();
  if (exponent < -kTableRange || exponent > kTableRange) return std::ldexp(ToExtended(whole), exponent);
  return Multiply(ToExtended(whole), table[static_cast<size_t>(exponent + kTableRange)]);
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
int64_t RoundHalfAway(Extended x) {
  // Our own rounding where it can differ: some C libraries' llroundl (MinGW's)
  // round 0.5 - 2^-65 up. From 2^62 on every value is whole already.
  if (!(std::fabs(x) < Extended(4611686018427387904.0L))) return std::llround(x);
  const int64_t whole = static_cast<int64_t>(x);  // toward zero, exact
  const Extended fraction = x - static_cast<Extended>(whole);  // exact: no bit below the unit of x is lost
  if (fraction >= Extended(0.5L)) return whole + 1;
  if (fraction <= Extended(-0.5L)) return whole - 1;
  return whole;
}

}  // namespace kolv
