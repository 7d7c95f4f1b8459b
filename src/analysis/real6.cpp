// Stores into the 6-byte real: 40 significant bits, the first bit cut off
// rounds the magnitude up (ties away from zero), exponent bias 129.
#include "analysis/real6.h"

#include "failure/run_ends.h"

namespace kolv {
namespace {

constexpr int kBias = 129;
constexpr int kMinExponent = -128;  // smallest magnitude 2^-128
constexpr int kMaxExponent = 126;   // 2^127 and above cannot be stored
constexpr int kCutBits = 64 - 40;

// Both ways of storing share this body, inlined into each: it runs for
// every speed of the log.
[[gnu::always_inline]] inline bool StoreInto(Extended value, Real6& stored) {
  if (!IsFiniteValue(value)) return false;
  ExtendedParts parts = Decompose(value);
  if (parts.significand == 0 || parts.exponent < kMinExponent) {
    stored = Real6{};
    return true;
  }
  // The first bit cut off rounds up; added, not tested: it is as often 1 as 0.
  uint64_t kept = (parts.significand >> kCutBits) + ((parts.significand >> (kCutBits - 1)) & 1u);
  if (kept >> 40) {  // the carry ran out of the top bit: 2^40 -> 2^39, one binade up
    kept >>= 1;
    ++parts.exponent;
  }
  if (parts.exponent > kMaxExponent) return false;
  const uint64_t fraction = kept & ((uint64_t{1} << 39) - 1);
  stored.packed = static_cast<uint64_t>(parts.exponent + kBias) | (fraction << 8) |
                  (parts.negative ? uint64_t{1} << 47 : 0);
  return true;
}

}  // namespace

bool TryStoreReal6(Extended value, Real6& stored) { return StoreInto(value, stored); }

Real6 StoreReal6(Extended value) {
  Real6 stored;
  if (!StoreInto(value, stored)) throw RunStop{RunError::FloatOverflow};
  return stored;
}

Extended ToExtended(const Real6& value) {
  const uint64_t packed = value.packed;
  if ((packed & 0xFF) == 0) return Extended{};
  const uint64_t fraction = (packed >> 8) & ((uint64_t{1} << 39) - 1);
  // The 40-bit significand as a whole number, scaled by a power of two:
  // both steps are exact.
  const int64_t significand = static_cast<int64_t>((uint64_t{1} << 39) | fraction);
  const bool negative = ((packed >> 47) & 1) != 0;
  return WholeTimesPowerOfTwo(negative ? -significand : significand, static_cast<int>(packed & 0xFF) - kBias - 39);
}

}  // namespace kolv
