// Stores into the 6-byte real: 40 significant bits, the first bit cut off
// rounds the magnitude up (ties away from zero), exponent bias 129.
#include "analysis/real6.h"

#include "analysis/run_stop.h"

namespace kolv {
namespace {

constexpr int kBias = 129;
constexpr int kMinExponent = -128;  // smallest magnitude 2^-128
constexpr int kMaxExponent = 126;   // 2^127 and above cannot be stored
constexpr int kCutBits = 64 - 40;

}  // namespace

Real6 StoreReal6(Extended value) {
  if (!IsFiniteValue(value)) throw RunStop{kFloatOverflowError};
  ExtendedParts parts = Decompose(value);
  if (parts.significand == 0 || parts.exponent < kMinExponent) return Real6{};
  uint64_t kept = parts.significand >> kCutBits;
  if ((parts.significand >> (kCutBits - 1)) & 1u) ++kept;
  if (kept >> 40) {  // the carry ran out of the top bit: 2^40 -> 2^39, one binade up
    kept >>= 1;
    ++parts.exponent;
  }
  if (parts.exponent > kMaxExponent) throw RunStop{kFloatOverflowError};
  Real6 stored;
  stored.bytes[0] = static_cast<uint8_t>(parts.exponent + kBias);
  const uint64_t fraction = kept & ((uint64_t{1} << 39) - 1);
  for (int i = 0; i < 5; ++i) stored.bytes[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  if (parts.negative) stored.bytes[5] |= 0x80;
  return stored;
}

Extended ToExtended(const Real6& value) {
  if (value.bytes[0] == 0) return 0;
  uint64_t fraction = 0;
  for (int i = 4; i >= 0; --i) fraction = (fraction << 8) | value.bytes[1 + i];
  fraction &= (uint64_t{1} << 39) - 1;
  ExtendedParts parts;
  parts.negative = (value.bytes[5] & 0x80) != 0;
  parts.exponent = value.bytes[0] - kBias;
  parts.significand = ((uint64_t{1} << 39) | fraction) << kCutBits;
  return Compose(parts);
}

}  // namespace kolv
