// The x87 80-bit extended format as bits: sign, 15-bit exponent biased by
// 16383, 64-bit significand with its leading bit. What every build needs to
// name a value exactly, apart from the arithmetic on it (extended_soft.h).
#pragma once

#include <cstdint>

namespace kolv::x87 {

// An encoding as the x87 unit stores it. Only canonical encodings are
// expected: normal numbers carry the leading bit, subnormals and zeros have
// the exponent field 0.
struct Bits {
  uint64_t significand = 0;
  uint16_t signAndExponent = 0;
};

constexpr int kBias = 16383;
constexpr uint16_t kMaxField = 0x7FFF;
constexpr uint64_t kLeadingBit = uint64_t{1} << 63;

constexpr Bits Zero(bool negative) { return {0, static_cast<uint16_t>(negative ? 0x8000 : 0)}; }
constexpr Bits Infinity(bool negative) { return {kLeadingBit, static_cast<uint16_t>((negative ? 0x8000 : 0) | kMaxField)}; }
constexpr Bits DefaultNaN() { return {kLeadingBit | (kLeadingBit >> 1), 0xFFFF}; }

constexpr bool SignOf(Bits x) { return (x.signAndExponent & 0x8000) != 0; }
constexpr int FieldOf(Bits x) { return x.signAndExponent & kMaxField; }
constexpr bool IsFinite(Bits x) { return FieldOf(x) != kMaxField; }
constexpr bool IsNaN(Bits x) { return FieldOf(x) == kMaxField && (x.significand << 1) != 0; }
constexpr bool IsInfinite(Bits x) { return FieldOf(x) == kMaxField && (x.significand << 1) == 0; }
constexpr bool IsZero(Bits x) { return FieldOf(x) == 0 && x.significand == 0; }
constexpr Bits Negate(Bits x) { return {x.significand, static_cast<uint16_t>(x.signAndExponent ^ 0x8000)}; }

}  // namespace kolv::x87
