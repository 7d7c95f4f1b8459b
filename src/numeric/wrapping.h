// Sums that wrap around as the original programs' registers did. Signed
// overflow is undefined in C++, so the sum is made in the unsigned type of
// the same width (modulo 2^N) and converted back (two's complement).
#pragma once

#include <cstdint>

namespace kolv {

constexpr int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int64_t WrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace kolv
