// The working precision: the functions that work on the encoding, shared
// by the hardware and the software type so that both give the same bits.
#include "numeric/extended.h"

#include <array>
#include <cstring>

#include "numeric/extended_soft.h"

namespace kolv {

#if !defined(KOLV_SOFT_EXTENDED)

// The x87 layout in memory: the significand with its explicit leading bit,
// then 15 exponent bits biased by 16383 and the sign.
x87::Bits BitsOf(Extended x) {
  x87::Bits bits;
  std::memcpy(&bits.significand, &x, sizeof bits.significand);
  std::memcpy(&bits.signAndExponent, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof bits.signAndExponent);
  return bits;
}

Extended FromBits(x87::Bits bits) {
  Extended x{};
  std::memcpy(&x, &bits.significand, sizeof bits.significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &bits.signAndExponent, sizeof bits.signAndExponent);
  return x;
}

#endif

ExtendedParts Decompose(Extended x) {
  const x87::Bits bits = BitsOf(x);
  if (x87::IsZero(bits)) return {};
  const x87::Unpacked u = x87::Unpack(bits);
  return {u.negative, u.exponent, u.significand};
}

// Flattened: every mean speed read back from its 6-byte real takes this
// path, whose rounding step the compiler otherwise calls out of line as the
// program around it grows.
[[gnu::flatten]] Extended WholeTimesPowerOfTwo(int64_t whole, int exponent) {
  return FromBits(x87::ScaledWhole(whole, exponent));
}

int DecimalExponentEstimate(Extended x) { return x87::DecimalExponentLowerBound(BitsOf(x)); }

Extended PowerOfTen(int n) {
  // Each power is worked out once, when first asked for.
  constexpr int kRange = 5000;
  if (n > kRange || n < -kRange) return FromBits(x87::PowerOfTenBits(n));
  static std::array<Extended, 2 * kRange + 1> table{};
  static std::array<bool, 2 * kRange + 1> known{};
  const auto index = static_cast<size_t>(n + kRange);
  if (!known[index]) {
    table[index] = FromBits(x87::PowerOfTenBits(n));
    known[index] = true;
  }
  return table[index];
}

int64_t RoundHalfEven(Extended x) { return x87::RoundToInt64(BitsOf(x), false); }
int64_t RoundHalfAway(Extended x) { return x87::RoundToInt64(BitsOf(x), true); }

}  // namespace kolv
