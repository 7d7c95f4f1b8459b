// The 6-byte real (40-bit significand) in which mean speeds are kept.
// Every store into it goes through StoreReal6, the one place that rounds
// to its precision; loading it into the working precision is exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "failure/run_ends.h"
#include "numeric/extended.h"

namespace kolv {

// Byte 0: exponent biased by 129 (0 means zero); bytes 1-5: the 39 fraction
// bits below the hidden leading one, least significant first; top bit of
// byte 5: the sign.
// The six bytes are kept in the low 48 bits of one whole number, byte 0
// lowest, so that a value moves in one register.
struct Real6 {
  uint64_t packed = 0;

  std::array<uint8_t, 6> Bytes() const {
    std::array<uint8_t, 6> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(packed >> (8 * i));
    return bytes;
  }
  static Real6 FromBytes(const std::array<uint8_t, 6>& bytes) {
    Real6 value;
    for (size_t i = 0; i < bytes.size(); ++i) value.packed |= uint64_t{bytes[i]} << (8 * i);
    return value;
  }
  friend bool operator==(const Real6&, const Real6&) = default;
};

// Round to 40 significant bits, half away from zero; magnitudes below 2^-128
// become zero. A rounded magnitude of 2^127 or more (or a value that is no
// finite number) cannot be stored: TryStoreReal6 gives false, StoreReal6
// throws RunStop{RunError::FloatOverflow}.
bool TryStoreReal6(Extended value, Real6& stored);
Real6 StoreReal6(Extended value);
Extended ToExtended(const Real6& value);

}  // namespace kolv
